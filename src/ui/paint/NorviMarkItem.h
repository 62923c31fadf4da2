/*
 * Declares a painted QML item that keeps a wished size and a vessel, and derives its style from
 * the real geometry whenever a style property is read. Nothing of the style is stored, so
 * styleChanged has to follow each change of width or height for bindings to stay right.
 */
#pragma once

#include "NorviMarkPainter.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// The brand mark as a QML item: `size` sets its square, `vessel` the shape around the figure.
// The read-only properties say how the current size is drawn.
class NorviMarkItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(NorviMark)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QString vessel READ vessel WRITE setVessel NOTIFY vesselChanged)
    Q_PROPERTY(QString sizeClass READ sizeClass NOTIFY styleChanged)
    Q_PROPERTY(qreal vesselStroke READ vesselStroke NOTIFY styleChanged)
    Q_PROPERTY(qreal archStroke READ archStroke NOTIFY styleChanged)
    Q_PROPERTY(bool glow READ glow NOTIFY styleChanged)
    Q_PROPERTY(bool solid READ solid NOTIFY styleChanged)
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)

public:
    explicit NorviMarkItem(QQuickItem *parent = nullptr);

    qreal size() const { return m_size; }
    void setSize(qreal size);
    QString vessel() const { return vesselName(m_vessel); }
    void setVessel(const QString &vessel);

    QString sizeClass() const { return style().sizeClassName(); }
    qreal vesselStroke() const { return style().vesselStroke; }
    qreal archStroke() const { return style().archStroke; }
    bool glow() const { return style().glow; }
    bool solid() const { return style().solid; }
    int paintCount() const { return m_paintCount; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void sizeChanged();
    void vesselChanged();
    void styleChanged();
    void painted();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // Uses the shorter real side, as the painter does, and not m_size: an item stretched to 40 x
    // 20 reports the style for 20, which is small and solid.
    NorviMarkStyle style() const { return NorviMarkStyle::forSize(std::min(width(), height())); }

    // Feeds the implicit size, so an explicit width or height can make the drawn mark differ from
    // it.
    qreal m_size = 32;
    NVessel m_vessel = NVessel::id;
    int m_paintCount = 0;
};

} // namespace norvi
