#pragma once

#include "push/SessionLink.h"

namespace norvi {

class IdSession;

// The link to this session, which start-up hands the background service. It follows the session
// only while the session lives: once it is gone, or with none given, the link reads nothing.
SessionLink sessionLinkOf(IdSession *session);

} // namespace norvi
