#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

namespace norvi {

class ShareSheet;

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
    // Hands the text to the system's share sheet; false where there is none (or it would not
    // open), and the caller offers the clipboard instead.
    virtual bool share(const QString &text) = 0;

    // The desktop of this process (QDesktopServices, the system clipboard and the share sheet
    // start-up installs, if the system has one).
    static DesktopActions &system();
    // The share sheet system() uses; null for none. Start-up sets it and clears it again.
    static void setShareSheet(ShareSheet *sheet);
};

} // namespace norvi
