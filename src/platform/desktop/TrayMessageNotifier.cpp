/*
 * Shows notifications through the tray icon and remembers the id and payload of the last one it
 * accepted. A click on a message is answered from that memory, and an id of -1 means there is
 * nothing to answer with.
 */
#include "TrayMessageNotifier.h"

#include "QtTrayIcon.h"

namespace norvi {

namespace {

constexpr std::chrono::milliseconds defaultTimeout{10000};

}

TrayMessageNotifier::TrayMessageNotifier(QtTrayIcon &tray, QObject *parent)
    : Notifier(parent)
    , m_tray(tray)
{
    connect(&m_tray, &QtTrayIcon::messageClicked, this, [this] {
        if (m_lastId >= 0)
            Q_EMIT activated(m_lastPayload, QString());
    });
}

QCoro::Task<bool> TrayMessageNotifier::initialize(NotifierRegistration registration)
{
    Q_UNUSED(registration)
    co_return true;
}

QCoro::Task<bool> TrayMessageNotifier::show(Notification notification)
{
    // A missing, zero or negative time-out becomes 10 seconds.
    const std::chrono::milliseconds timeout =
        notification.timeout && notification.timeout->count() > 0 ? *notification.timeout : defaultTimeout;
    // A refused message leaves the earlier id and payload in place.
    if (!m_tray.showMessage(notification.title, notification.body, timeout))
        co_return false;
    m_lastId = notification.id;
    m_lastPayload = notification.payload;
    co_return true;
}

QCoro::Task<bool> TrayMessageNotifier::cancel(int id)
{
    // After 4 and then 5 were shown, cancel(4) changes nothing and a click still activates 5.
    if (id == m_lastId) {
        m_lastId = -1;
        m_lastPayload.clear();
    }
    co_return true;
}

QCoro::Task<bool> TrayMessageNotifier::cancelAll()
{
    m_lastId = -1;
    m_lastPayload.clear();
    co_return true;
}

} // namespace norvi
