#pragma once

#include "TrayMessageNotifier.h"
#include "platform/Notifier.h"

#include <QHash>

#include <memory>

namespace norvi {

class Clock;
class ClockTimer;
class QtTrayIcon;

namespace winrt {
class ToastCenter;
}

// Toast notifications on Windows 10 and later, under the program's AppUserModelID: the request's
// title and text, an "Open" button, a click bringing the program forward with the payload, and
// withdrawal by tag from the screen and the notification centre. Where the system has no toasts
// (older Windows, Wine) or a toast cannot be shown, the tray's balloons take over.
class WinRtToastNotifier final : public Notifier
{
    Q_OBJECT
public:
    WinRtToastNotifier(QtTrayIcon &tray, Clock &clock, QObject *parent = nullptr);
    ~WinRtToastNotifier() override;

    QCoro::Task<bool> initialize(NotifierRegistration registration) override;
    QCoro::Task<bool> show(Notification notification) override;
    QCoro::Task<bool> cancel(int id) override;
    QCoro::Task<bool> cancelAll() override;

    // Toasts are shown; false before initialize() and where the balloons stand in.
    bool usesToasts() const { return bool(m_center); }

private:
    void withdrawLater(int id, std::chrono::milliseconds after);

    TrayMessageNotifier m_balloons;
    Clock &m_clock;
    std::unique_ptr<winrt::ToastCenter> m_center;
    QHash<int, ClockTimer *> m_expiries;
};

} // namespace norvi
