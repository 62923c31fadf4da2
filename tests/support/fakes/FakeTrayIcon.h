/*
 * Stands in for the system tray: each TrayIcon command is logged in calls and, unless told to
 * fail, lands in a public field that a test can read back. Whether the icon is shown is derived
 * from wanted and hostAvailable, and the methods that change either flag then run updateShown(),
 * which signals only real transitions.
 */
#pragma once

#include "platform/TrayIcon.h"

#include <QStringList>

namespace norvi::fakes {

// A tray icon held in memory. Records every call ("setIcon", "setToolTip", "setMenu", "show",
// "remove"); the host can be missing, and each setter can fail.
class FakeTrayIcon final : public TrayIcon
{
public:
    using TrayIcon::TrayIcon;

    bool setIcon(const QString &path) override
    {
        calls << QStringLiteral("setIcon");
        if (failSetters)
            return false;
        iconPath = path;
        return true;
    }
    bool setToolTip(const QString &text) override
    {
        calls << QStringLiteral("setToolTip");
        if (failSetters)
            return false;
        toolTip = text;
        return true;
    }
    bool setMenu(const QList<TrayMenuEntry> &entries) override
    {
        calls << QStringLiteral("setMenu");
        if (failSetters)
            return false;
        menu = entries;
        return true;
    }
    bool show() override
    {
        calls << QStringLiteral("show");
        if (failShow)
            return false;
        // Succeeds without a host too: wanted stays set, so a later setHostAvailable(true) shows
        // the icon and emits shownChanged(true) with no second show().
        wanted = true;
        updateShown();
        return true;
    }
    void remove() override
    {
        calls << QStringLiteral("remove");
        wanted = false;
        updateShown();
    }
    bool isShown() const override { return wanted && hostAvailable; }

    // A tray host starts or stops.
    void setHostAvailable(bool available)
    {
        hostAvailable = available;
        updateShown();
    }
    void leftClick() { Q_EMIT clicked(); }
    void choose(const QString &key) { Q_EMIT menuTriggered(key); }

    QStringList calls;
    QString iconPath;
    QString toolTip;
    QList<TrayMenuEntry> menu;
    bool wanted = false;
    bool hostAvailable = true;
    bool failSetters = false;
    bool failShow = false;

private:
    void updateShown()
    {
        // Starting from false, show() with a host emits true, a repeated show() emits nothing and
        // remove() emits false. The new value is stored before the signal, so a slot that calls
        // back in compares with the current state.
        if (isShown() != m_lastShown) {
            m_lastShown = isShown();
            Q_EMIT shownChanged(m_lastShown);
        }
    }
    bool m_lastShown = false;
};

} // namespace norvi::fakes
