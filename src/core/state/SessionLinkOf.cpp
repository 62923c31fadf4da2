/*
 * Builds a link of three callbacks that each hold a weak pointer to the session and check it on
 * every call.
 */
#include "SessionLinkOf.h"

#include "IdSession.h"

#include <QPointer>

namespace norvi {

SessionLink sessionLinkOf(IdSession *session)
{
    QPointer<IdSession> guard(session);
    return SessionLink{
        [guard] { return guard ? guard->realtime() : nullptr; },
        [guard] { return guard ? guard->assists() : QList<AssistRequest>(); },
        [guard] { return guard && guard->identity().has_value(); },
    };
}

} // namespace norvi
