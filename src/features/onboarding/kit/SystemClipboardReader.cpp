/*
 * Reads the clipboard only when the application object is a QGuiApplication, which
 * QGuiApplication::clipboard() needs; otherwise the text is empty.
 */
#include "SystemClipboardReader.h"

#include <QClipboard>
#include <QGuiApplication>

namespace norvi {

QString SystemClipboardReader::text() const
{
    QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::clipboard()
                                : nullptr;
    return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
}

} // namespace norvi
