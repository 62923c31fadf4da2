#include "DesktopActions.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace norvi {

namespace {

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
    bool share(const QString &text) override
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard) {
            return false;
        }
        clipboard->setText(text);
        return true;
    }
};

} // namespace

DesktopActions &DesktopActions::system()
{
    static SystemDesktopActions actions;
    return actions;
}

} // namespace norvi
