/*
 * Turns a text into a grid of dark and light modules and paints that grid. Setting a new text
 * encodes it once and schedules a repaint; painting only reads the stored grid and draws nothing
 * while its width is 0. Without libqrencode the width stays 0.
 */
#include "QrCode.h"

#include <QPainter>
#include <QQuickWindow>

#ifdef NORVI_HAVE_QRENCODE
#include <qrencode.h>
#endif

namespace norvi {

bool QrMatrix::available()
{
#ifdef NORVI_HAVE_QRENCODE
    return true;
#else
    return false;
#endif
}

QrMatrix QrMatrix::encode(const QString &text)
{
    QrMatrix matrix;
#ifdef NORVI_HAVE_QRENCODE
    if (text.isEmpty())
        return matrix;
    QByteArray bytes = text.toUtf8();
    QRcode *code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    // The encoder has finished with the UTF-8 bytes, so this copy of the text is zeroed on the
    // failure path too.
    bytes.fill('\0');
    if (!code)
        return matrix;
    matrix.width = code->width;
    matrix.dark.resize(qsizetype(code->width) * code->width);
    for (qsizetype i = 0; i < matrix.dark.size(); ++i)
        matrix.dark[i] = (code->data[i] & 1) != 0;
    // The module data spell the text: cleared before it goes back to the allocator.
    std::fill(code->data, code->data + qsizetype(code->width) * code->width, 0);
    QRcode_free(code);
#else
    Q_UNUSED(text)
#endif
    return matrix;
}

QrCode::QrCode(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    setOpaquePainting(false);
}

void QrCode::setText(const QString &text)
{
    // An unchanged text returns early, with no new encoding, signal or repaint.
    if (text == m_text)
        return;
    m_text = text;
    m_matrix = QrMatrix::encode(text);
    Q_EMIT modulesChanged();
    update();
}

void QrCode::paint(QPainter *painter)
{
    if (m_matrix.width == 0)
        return;
    const int quiet = 4;
    const int side = m_matrix.width + 2 * quiet;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Whole device pixels per module, centred in the item.
    const int devicePixels = int(std::min(width(), height()) * dpr);
    // With 25 modules, side is 33; a 200 unit square at ratio 1.5 has 300 device pixels, so
    // perModule is 9, module is 6 units, total is 198 and origin is 1.
    const int perModule = std::max(1, devicePixels / side);
    const qreal module = perModule / dpr;
    const qreal total = module * side;
    const QPointF origin((width() - total) / 2, (height() - total) / 2);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillRect(QRectF(origin, QSizeF(total, total)), Qt::white);
    for (int y = 0; y < m_matrix.width; ++y) {
        for (int x = 0; x < m_matrix.width; ++x) {
            if (m_matrix.at(x, y))
                painter->fillRect(QRectF(origin.x() + (x + quiet) * module, origin.y() + (y + quiet) * module,
                                         module, module),
                                  Qt::black);
        }
    }
}

} // namespace norvi
