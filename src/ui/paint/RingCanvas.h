#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// The drawing of a ProtectionRing: a faint full-circle track and, over it, a round-capped arc
// from 12 o'clock clockwise over value x 360 degrees, coloured by a sweep gradient fixed to the
// angle (a short arc shows only the dark start of it). value is clamped to 0..1.
class RingCanvas : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(qreal stroke READ stroke WRITE setStroke NOTIFY strokeChanged)
    Q_PROPERTY(qreal clampedValue READ clampedValue NOTIFY valueChanged)
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)

public:
    explicit RingCanvas(QQuickItem *parent = nullptr);

    qreal value() const { return m_value; }
    void setValue(qreal value);
    qreal stroke() const { return m_stroke; }
    void setStroke(qreal stroke);
    qreal clampedValue() const { return clampFraction(m_value); }
    int paintCount() const { return m_paintCount; }

    // NaN counts as 0.
    static qreal clampFraction(qreal value);
    // The arc's colour at a fraction of the full turn: dark wine at 12 o'clock, rose at 60 %,
    // pale pink at the full turn.
    static QColor sweepColor(qreal fraction);
    static void paintRing(QPainter &painter, qreal side, qreal stroke, qreal value);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void valueChanged();
    void strokeChanged();
    void painted();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    qreal m_value = 0;
    qreal m_stroke = 5;
    int m_paintCount = 0;
};

} // namespace norvi
