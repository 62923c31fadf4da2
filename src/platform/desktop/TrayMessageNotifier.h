#pragma once

#include "platform/Notifier.h"

namespace norvi {

class QtTrayIcon;

// Notifications as balloon messages of the tray icon, where the desktop's own notification
// service cannot be used (Windows until its toast API can be built). A balloon cannot be
// withdrawn: cancelling only makes a later click on it do nothing. Only the newest balloon is
// shown, so a click always belongs to the last one.
class TrayMessageNotifier final : public Notifier
{
    Q_OBJECT
public:
    explicit TrayMessageNotifier(QtTrayIcon &tray, QObject *parent = nullptr);

    QCoro::Task<bool> initialize(NotifierRegistration registration) override;
    QCoro::Task<bool> show(Notification notification) override;
    QCoro::Task<bool> cancel(int id) override;
    QCoro::Task<bool> cancelAll() override;

private:
    QtTrayIcon &m_tray;
    int m_lastId = -1;
    QString m_lastPayload;
};

} // namespace norvi
