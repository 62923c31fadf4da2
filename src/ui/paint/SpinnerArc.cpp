/*
 * Paints an open ring in one colour, centred in the item, and repaints when the colour or stroke
 * width really changes.
 */
#include "SpinnerArc.h"

#include <QPainter>

#include <algorithm>

namespace norvi {

SpinnerArc::SpinnerArc(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SpinnerArc::setColor(const QColor &color)
{
    if (color == m_color) {
        return;
    }
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void SpinnerArc::setStroke(qreal stroke)
{
    if (stroke == m_stroke) {
        return;
    }
    m_stroke = stroke;
    Q_EMIT strokeChanged();
    update();
}

void SpinnerArc::paint(QPainter *painter)
{
    const qreal side = std::min(width(), height());
    // The pen straddles its path, so the ring is inset by half a stroke: side 24 and stroke 2 give
    // a 22 wide ring starting at 1.
    const QRectF ring((width() - side) / 2 + m_stroke / 2, (height() - side) / 2 + m_stroke / 2,
                      side - m_stroke, side - m_stroke);
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    // Angles are in sixteenths of a degree; this runs clockwise from the top to nine o'clock.
    painter->drawArc(ring, 90 * 16, -270 * 16);
}

} // namespace norvi
