/*
 * Puts a secret on the system clipboard as plain text, with markers beside it that ask clipboard
 * managers not to keep it. Text and markers travel in one QMimeData, so the secret is not on the
 * clipboard without them.
 */
#include "QtSecretClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace norvi {

void QtSecretClipboard::setText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        return;
    }
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
#ifdef Q_OS_WIN
    // Registered clipboard formats read by Windows' clipboard history and cloud clipboard.
    const QByteArray zero(4, '\0');
    data->setData(QStringLiteral(
                      "application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\""),
                  zero);
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\""),
                  zero);
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\"CanUploadToCloudClipboard\""), zero);
#endif
    // The clipboard takes ownership of data, so it is not deleted here.
    clipboard->setMimeData(data);
}

} // namespace norvi
