#include "RingCanvas.h"

#include <QConicalGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace norvi {

RingCanvas::RingCanvas(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

qreal RingCanvas::clampFraction(qreal value)
{
    if (std::isnan(value)) {
        return 0;
    }
    return std::clamp(value, 0.0, 1.0);
}

void RingCanvas::setValue(qreal value)
{
    // Only a change of what is drawn repaints: 1.3 and 1.5 both draw a full ring.
    const bool redraw = clampFraction(value) != clampFraction(m_value);
    if (value == m_value || (std::isnan(value) && std::isnan(m_value))) {
        return;
    }
    m_value = value;
    Q_EMIT valueChanged();
    if (redraw) {
        update();
    }
}

void RingCanvas::setStroke(qreal stroke)
{
    if (stroke == m_stroke) {
        return;
    }
    m_stroke = stroke;
    Q_EMIT strokeChanged();
    update();
}

void RingCanvas::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
    }
}

QColor RingCanvas::sweepColor(qreal fraction)
{
    const QColor start(0xFF6B0A22);
    const QColor middle(0xFFD42A5C);
    const QColor end(0xFFFFC2D1);
    const auto mix = [](const QColor &a, const QColor &b, qreal t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                                float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t));
    };
    const qreal f = clampFraction(fraction);
    return f <= 0.6 ? mix(start, middle, f / 0.6) : mix(middle, end, (f - 0.6) / 0.4);
}

void RingCanvas::paintRing(QPainter &painter, qreal side, qreal stroke, qreal value)
{
    const qreal v = clampFraction(value);
    const QRectF ring(stroke / 2, stroke / 2, side - stroke, side - stroke);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(0x1FFFFFFF), stroke));
    painter.drawEllipse(ring);
    if (v > 0) {
        // QConicalGradient runs counter-clockwise from its start angle; starting at 12 o'clock
        // (90 degrees) and mirroring the stops makes it run clockwise from there.
        QConicalGradient sweep(ring.center(), 90);
        sweep.setColorAt(0, sweepColor(1));
        sweep.setColorAt(1 - 0.6, sweepColor(0.6));
        sweep.setColorAt(1, sweepColor(0));
        painter.setPen(QPen(QBrush(sweep), stroke, Qt::SolidLine, Qt::FlatCap));
        // drawArc takes sixteenths of a degree, negative for clockwise.
        painter.drawArc(ring, 90 * 16, -int(std::lround(v * 360 * 16)));
        if (v < 1) {
            // Round caps drawn as discs in the colour of their own end: a round pen cap would
            // reach back across 12 o'clock and pick up the light end of the sweep.
            const qreal radius = ring.width() / 2;
            const auto pointAt = [&](qreal fraction) {
                const qreal angle = fraction * 2 * std::numbers::pi;
                return ring.center() + QPointF(radius * std::sin(angle), -radius * std::cos(angle));
            };
            painter.setPen(Qt::NoPen);
            painter.setBrush(sweepColor(0));
            painter.drawEllipse(pointAt(0), stroke / 2, stroke / 2);
            painter.setBrush(sweepColor(v));
            painter.drawEllipse(pointAt(v), stroke / 2, stroke / 2);
        }
    }
    painter.restore();
}

void RingCanvas::paint(QPainter *painter)
{
    paintRing(*painter, std::min(width(), height()), m_stroke, m_value);
    ++m_paintCount;
    Q_EMIT painted();
}

} // namespace norvi
