/*
 * Looks the session up anew on each call, so a link made before the session exists starts
 * answering once it does.
 */
#include "SessionLink.h"

#include "state/IdSession.h"

namespace norvi {

SessionLink SessionLink::current()
{
    return SessionLink{
        [] {
            IdSession *session = IdSession::instance();
            return session ? session->realtime() : nullptr;
        },
        [] {
            IdSession *session = IdSession::instance();
            return session ? session->assists() : QList<AssistRequest>();
        },
    };
}

} // namespace norvi
