#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// The backdrop of every full-window page: a radial gradient from the top-left corner, two soft
// wine discs and a thin wave. It has no state, so it is painted again only when its size changes.
class ObsidianLayer : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)

public:
    explicit ObsidianLayer(QQuickItem *parent = nullptr);

    int paintCount() const { return m_paintCount; }
    static void paintObsidian(QPainter &painter, const QSizeF &size);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void painted();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    int m_paintCount = 0;
};

} // namespace norvi
