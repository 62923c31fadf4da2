#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace norvi {

// The backdrop of every full-window page: a radial gradient from the top-left corner, two soft
// wine discs and a thin wave. It has no state, so it is painted again only when its size changes:
// into a picture of its own that the scene graph draws as it is (a painted item would also keep
// a second, window-sized copy for every paint under the software renderer).
class ObsidianLayer : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)

public:
    explicit ObsidianLayer(QQuickItem *parent = nullptr);

    int paintCount() const { return m_paintCount; }
    static void paintObsidian(QPainter &painter, const QSizeF &size);
    // The picture of a layer of `size`, in pixels of that ratio.
    static QImage render(const QSizeF &size, qreal devicePixelRatio);

Q_SIGNALS:
    void painted();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    int m_paintCount = 0;
    bool m_dirty = true;
};

} // namespace norvi
