#pragma once

#include "api/Models.h"

#include <QList>

#include <functional>

namespace norvi {

class Realtime;

// What the background service reads from the session: the realtime channel whose events it
// follows, the recovery-help requests of the inbox and whether this computer is enrolled in an
// account. Any may be missing. The session sits above this area and fills the link in
// (sessionLinkOf()), so nothing here depends on it.
struct SessionLink
{
    // The channel, or nullptr while there is no session or channel.
    std::function<Realtime *()> realtime;
    std::function<QList<AssistRequest>()> assists;
    // This computer holds a device of an account. Missing: it holds none.
    std::function<bool()> enrolled;
};

} // namespace norvi
