/*
 * Builds the tray's fixed menu as plain values, pairing each language-independent key with an
 * English or Russian label, so a chosen item is recognised by key.
 */
#include "TrayMenuEntry.h"

namespace norvi::trayMenu {

QList<TrayMenuEntry> standard(bool english)
{
    // The keys are ASCII, so fromLatin1 suffices; the Cyrillic labels would not survive it.
    return {
        TrayMenuEntry::item(QString::fromLatin1(openKey),
                            english ? QStringLiteral("Open Norvi ID") : QStringLiteral("Открыть Norvi ID")),
        TrayMenuEntry::item(QString::fromLatin1(reconnectKey),
                            english ? QStringLiteral("Reconnect now")
                                    : QStringLiteral("Переподключиться сейчас")),
        TrayMenuEntry::separatorLine(),
        TrayMenuEntry::item(QString::fromLatin1(exitKey),
                            english ? QStringLiteral("Exit") : QStringLiteral("Выход")),
    };
}

} // namespace norvi::trayMenu
