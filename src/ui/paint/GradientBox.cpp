/*
 * Paints a rounded box with a gradient fill and an optional border on top. Property setters go
 * through assign, which stores a changed value, signals it and schedules a repaint; paint later
 * reads the members afresh, so setters may run in any order.
 */
#include "GradientBox.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace norvi {

GradientBox::GradientBox(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

// An equal value ends here, with no signal and no repaint. One signal serves all the properties,
// so a change to one re-evaluates bindings on the others too.
template <typename T> void GradientBox::assign(T &member, const T &value)
{
    if (member == value) {
        return;
    }
    member = value;
    Q_EMIT appearanceChanged();
    update();
}

void GradientBox::setFrom(const QColor &color)
{
    assign(m_from, color);
}

void GradientBox::setTo(const QColor &color)
{
    assign(m_to, color);
}

void GradientBox::setVia(const QColor &color)
{
    assign(m_via, color);
}

void GradientBox::setViaAt(qreal at)
{
    assign(m_viaAt, at);
}

void GradientBox::setRadial(bool radial)
{
    assign(m_radial, radial);
}

void GradientBox::setCenter(const QPointF &center)
{
    assign(m_center, center);
}

void GradientBox::setRadiusFactor(qreal factor)
{
    assign(m_radiusFactor, factor);
}

void GradientBox::setRadius(qreal radius)
{
    assign(m_radius, radius);
}

void GradientBox::setBorderColor(const QColor &color)
{
    assign(m_borderColor, color);
}

void GradientBox::setBorderWidth(qreal width)
{
    assign(m_borderWidth, width);
}

void GradientBox::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    // Capped at half the shorter side: a radius of 50 on a 100 by 20 box becomes 10, a pill shape.
    const qreal radius = std::min({m_radius, box.width() / 2, box.height() / 2});
    QGradient gradient =
        m_radial ? QGradient(QRadialGradient(QPointF(box.width() * m_center.x(), box.height() * m_center.y()),
                                             std::min(box.width(), box.height()) * m_radiusFactor))
                 : QGradient(QLinearGradient(box.topLeft(), box.bottomRight()));
    gradient.setColorAt(0, m_from);
    // A default-constructed QColor is invalid, which is how an unset via leaves a two-colour
    // gradient.
    if (m_via.isValid()) {
        // A stop at a position already taken replaces the earlier one, so via at 0 hides from,
        // while at 1 it gives way to the end colour set next.
        gradient.setColorAt(std::clamp(m_viaAt, 0.0, 1.0), m_via);
    }
    gradient.setColorAt(1, m_to);
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter->fillPath(shape, gradient);
    if (m_borderWidth > 0 && m_borderColor.alpha() > 0) {
        // A stroke is centred on its path, so the path moves in by half the width to keep the
        // border inside the box. With width 4 and radius 10 it is inset by 2 with radius 8, and
        // the outer edge keeps radius 10.
        const qreal inset = m_borderWidth / 2;
        QPainterPath edge;
        edge.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
                            std::max(0.0, radius - inset));
        painter->strokePath(edge, QPen(m_borderColor, m_borderWidth));
    }
}

} // namespace norvi
