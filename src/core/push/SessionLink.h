#pragma once

#include "api/Models.h"

#include <QList>

#include <functional>

namespace norvi {

class Realtime;

// What the background service reads from the session: the realtime channel whose events it
// follows and the recovery-help requests of the inbox. Either may be missing. The session sits
// above this area and fills the link in (sessionLinkOf()), so nothing here depends on it.
struct SessionLink
{
    // The channel, or nullptr while there is no session or channel.
    std::function<Realtime *()> realtime;
    std::function<QList<AssistRequest>()> assists;
};

} // namespace norvi
