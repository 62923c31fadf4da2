#pragma once

#include <QList>
#include <QString>

namespace norvi {

// One item of the tray's context menu. A separator has no key and is never enabled.
struct TrayMenuEntry
{
    QString key;
    QString label;
    bool separator = false;
    bool enabled = true;

    bool operator==(const TrayMenuEntry &) const = default;

    static TrayMenuEntry item(QString key, QString label) { return {std::move(key), std::move(label)}; }
    static TrayMenuEntry separatorLine() { return {QString(), QString(), true, false}; }
};

namespace trayMenu {

inline constexpr char openKey[] = "open";
inline constexpr char reconnectKey[] = "reconnect";
inline constexpr char exitKey[] = "exit";

// The tray's menu: open, reconnect now, a separator, exit, labelled in the interface language of the moment.
QList<TrayMenuEntry> standard(bool english);

} // namespace trayMenu

} // namespace norvi
