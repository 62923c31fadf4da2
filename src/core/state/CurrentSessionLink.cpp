/*
 * Builds three callbacks that capture nothing and answer null, an empty list or false while no
 * session exists.
 */
#include "CurrentSessionLink.h"

#include "IdSession.h"

namespace norvi {

SessionLink currentSessionLink()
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
        [] {
            IdSession *session = IdSession::instance();
            // A session that holds no identity counts as not enrolled.
            return session && session->identity().has_value();
        },
    };
}

} // namespace norvi
