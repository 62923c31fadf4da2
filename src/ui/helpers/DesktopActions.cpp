/*
 * Implements the desktop requests on top of Qt's desktop services and clipboard, ClipboardWiper
 * and an optional share sheet. Callers reach one static object through system(); the share sheet
 * is process-wide state beside it, read at each share() call.
 */
#include "DesktopActions.h"

#include "ClipboardWiper.h"
#include "platform/ShareSheet.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace norvi {

namespace {

// Borrowed, not owned: whoever installs a sheet must set null before destroying it.
ShareSheet *s_shareSheet = nullptr;

class SystemDesktopActions final : public DesktopActions
{
public:
    bool openUrl(const QUrl &url) override
    {
        // Only web addresses: a service answer must never make the desktop run a local file.
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
            return false;
        }
        return QDesktopServices::openUrl(url);
    }
    void copyText(const QString &text) override
    {
        if (QClipboard *clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(text);
        }
    }
    void copySecret(const QString &text, std::chrono::milliseconds keep) override
    {
        ClipboardWiper::system().copy(text, keep);
    }
    bool share(const QString &text) override { return s_shareSheet && s_shareSheet->share(text); }
};

} // namespace

void DesktopActions::setShareSheet(ShareSheet *sheet)
{
    s_shareSheet = sheet;
}

DesktopActions &DesktopActions::system()
{
    static SystemDesktopActions actions;
    return actions;
}

} // namespace norvi
