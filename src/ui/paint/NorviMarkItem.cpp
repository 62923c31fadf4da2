/*
 * Feeds size and vessel changes into repaints of the mark. A new vessel asks for a repaint
 * directly, while a new size goes through the implicit size and reaches the drawing once the
 * geometry changes.
 */
#include "NorviMarkItem.h"

#include "UiLog.h"

namespace norvi {

NorviMarkItem::NorviMarkItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
}

void NorviMarkItem::setSize(qreal size)
{
    if (qFuzzyCompare(size, m_size)) {
        return;
    }
    m_size = size;
    // No update() here: if the item's real size follows, geometryChange() repaints and reports the
    // style.
    setImplicitSize(size, size);
    Q_EMIT sizeChanged();
}

void NorviMarkItem::setVessel(const QString &vessel)
{
    const auto parsed = vesselFromName(vessel);
    if (!parsed) {
        qCWarning(lcUi) << "unknown vessel" << vessel << "drawn as id";
    }
    // An unknown name selects id, replacing the previous vessel.
    const NVessel value = parsed.value_or(NVessel::id);
    if (value == m_vessel) {
        return;
    }
    m_vessel = value;
    Q_EMIT vesselChanged();
    update();
}

void NorviMarkItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        Q_EMIT styleChanged();
        update();
    }
}

void NorviMarkItem::paint(QPainter *painter)
{
    paintNorviMark(*painter, QRectF(0, 0, width(), height()), m_vessel);
    ++m_paintCount;
    Q_EMIT painted();
}

} // namespace norvi
