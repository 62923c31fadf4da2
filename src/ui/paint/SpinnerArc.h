/*
 * Declares a painted QML item whose colour and stroke width are bindable properties; each setter
 * notifies and schedules the repaint that reaches paint().
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// Three quarters of a circle with round caps; NSpinner turns it.
class SpinnerArc : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal stroke READ stroke WRITE setStroke NOTIFY strokeChanged)

public:
    explicit SpinnerArc(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal stroke() const { return m_stroke; }
    void setStroke(qreal stroke);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void colorChanged();
    void strokeChanged();

private:
    // QColor built from a plain QRgb ignores the alpha byte, so this is opaque.
    QColor m_color{0xFFC21E4A};
    qreal m_stroke = 2;
};

} // namespace norvi
