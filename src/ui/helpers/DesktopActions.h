#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

namespace norvi {

// What a page asks of the desktop: open a link in the browser, put a text on the clipboard, share
// a text. Pages take one from whoever creates them; tests hand in a recording fake, so no real
// browser or clipboard is touched.
class DesktopActions
{
public:
    virtual ~DesktopActions() = default;

    // false when no browser took the address.
    virtual bool openUrl(const QUrl &url) = 0;
    virtual void copyText(const QString &text) = 0;
    // A secret (an invitation code or link): marked for clipboard managers as one, and taken off
    // the clipboard after `keep`, or when the program ends, if the clipboard still holds it.
    virtual void copySecret(const QString &text, std::chrono::milliseconds keep) = 0;
    // A desktop has no share sheet: the text goes to the clipboard as a secret for `keep`, and
    // the caller says so. false when the text could not be handed on.
    virtual bool share(const QString &text, std::chrono::milliseconds keep) = 0;

    // The desktop of this process (QDesktopServices and the system clipboard).
    static DesktopActions &system();
};

} // namespace norvi
