#pragma once

#include "platform/TrayIcon.h"

#include <QIcon>

#include <chrono>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace norvi {

class Clock;
class ClockTimer;

// The tray icon through QSystemTrayIcon. Tray hosts often start after the program at login, and
// some sessions have none: until one is there the icon only remembers what it should show and
// looks for a host again on the clock. The QSystemTrayIcon is made only once a host exists, so
// Qt picks the host's protocol at that moment. Needs a QApplication (the menu is a widget);
// without one every call fails quietly.
class QtTrayIcon final : public TrayIcon
{
    Q_OBJECT
public:
    using HostProbe = std::function<bool()>;
    static constexpr std::chrono::seconds hostRecheckInterval{5};

    // probe answers whether a tray host exists; QSystemTrayIcon::isSystemTrayAvailable by default.
    explicit QtTrayIcon(Clock &clock, QObject *parent = nullptr, HostProbe probe = {});
    ~QtTrayIcon() override;

    bool setIcon(const QString &path) override;
    bool setToolTip(const QString &text) override;
    bool setMenu(const QList<TrayMenuEntry> &entries) override;
    bool show() override;
    void remove() override;
    bool isShown() const override;

    // A balloon message next to the icon (Windows' older notification form); false when the icon
    // is not on a host or the platform has no such messages.
    bool showMessage(const QString &title, const QString &body, std::chrono::milliseconds timeout);
    QSystemTrayIcon *systemTrayIcon() const { return m_tray.get(); }

Q_SIGNALS:
    void messageClicked();

private:
    bool canUseWidgets() const;
    void lookForHost();
    void createOnHost();
    void buildMenu();
    void setShown(bool shown);

    Clock &m_clock;
    HostProbe m_probe;
    ClockTimer *m_recheck = nullptr;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QIcon m_icon;
    QString m_toolTip;
    QList<TrayMenuEntry> m_entries;
    bool m_wanted = false;
    bool m_shown = false;
};

} // namespace norvi
