#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace norvi::test {

// Ends the calls a test left on their way. A network manager deletes its unfinished replies
// without finishing them, so the coroutines waiting on them would stay suspended for ever (and
// LeakSanitizer reports their frames). An abort finishes each one while the client and the
// session that wait on it still exist; a caller that answers the failure with another call gets
// that one ended too.
inline void endCallsInFlight(QNetworkAccessManager &network)
{
    for (int round = 0; round < 5; ++round) {
        const QList<QNetworkReply *> replies = network.findChildren<QNetworkReply *>();
        if (replies.isEmpty())
            return;
        for (QNetworkReply *reply : replies) {
            if (!reply->isFinished())
                reply->abort();
        }
        // The waiters resume through queued calls; the replies go once they are done with them.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace norvi::test
