#pragma once

#include "push/SessionLink.h"

namespace norvi {

// The link to the process's session (IdSession::instance()), looked up at each call, so it
// follows a session made or replaced after the link was handed out.
SessionLink currentSessionLink();

} // namespace norvi
