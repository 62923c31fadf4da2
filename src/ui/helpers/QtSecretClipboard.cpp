/*
 * Reads, writes and clears the system clipboard through one lookup that yields null without a GUI
 * application, so each operation tests the pointer before using it.
 */
#include "QtSecretClipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

namespace norvi {

namespace {

QClipboard *systemClipboard()
{
    // QGuiApplication::clipboard() would make a clipboard of its own without an application.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                         : nullptr;
}

} // namespace

void QtSecretClipboard::setText(const QString &text)
{
    QClipboard *clipboard = systemClipboard();
    if (!clipboard) {
        return;
    }
    // Allocated only after the null check, because until setMimeData() takes it nothing else would
    // free it. The text and its marks travel in one object, so a reader that gets the text can see
    // the marks too.
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
#ifdef Q_OS_WIN
    // Registered clipboard formats read by Windows' clipboard history and cloud clipboard.
    const QByteArray zero(4, '\0');
    data->setData(QStringLiteral(
                      "application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\""),
                  zero);
    // This format and the next carry a 32-bit number whose zero means no, whereas the one above
    // works by its presence.
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\""),
                  zero);
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\"CanUploadToCloudClipboard\""), zero);
#endif
    // The clipboard owns data from here on.
    clipboard->setMimeData(data);
}

QString QtSecretClipboard::text() const
{
    QClipboard *clipboard = systemClipboard();
    return clipboard ? clipboard->text() : QString();
}

void QtSecretClipboard::clear()
{
    if (QClipboard *clipboard = systemClipboard()) {
        clipboard->clear();
    }
}

} // namespace norvi
