/*
 * Paints a dark backdrop into an image and shows that image through one scene graph node. A size
 * change marks the layer dirty and requests an update; updatePaintNode() then renders a new
 * picture and replaces the node. Otherwise the existing node is reused. paintObsidian() works in
 * logical units, and render() maps them to device pixels.
 */
#include "ObsidianLayer.h"

#include "ImageNode.h"
#include "SoftDisc.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>

namespace norvi {

namespace {
constexpr QRgb kFill = 0xFF0A0004;
} // namespace

ObsidianLayer::ObsidianLayer(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph would not call updatePaintNode().
    setFlag(ItemHasContents);
}

void ObsidianLayer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        m_dirty = true;
        update();
    }
}

void ObsidianLayer::paintObsidian(QPainter &painter, const QSizeF &size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    if (w <= 0 || h <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // (-0.8, -0.88) in the -1..1 frame of the box; the radius is 1.5 times the shorter side.
    QRadialGradient base(QPointF(w * 0.1, h * 0.06), 1.5 * std::min(w, h));
    base.setColorAt(0, QColor(0xFF2A0010));
    base.setColorAt(0.3, QColor(0xFF1A0008));
    base.setColorAt(0.62, QColor(0xFF0A0004));
    base.setColorAt(1, QColor(0xFF000000));
    painter.fillRect(QRectF(0, 0, w, h), base);

    QColor first(0xFF6B0A22);
    first.setAlphaF(0.45f);
    SoftDisc::paint(painter, QPointF(0.15 * w, 0.2 * h), 260, 156, first);
    QColor second(0xFF7A0E2E);
    second.setAlphaF(0.25f);
    SoftDisc::paint(painter, QPointF(0.85 * w, 0.8 * h), 280, 168, second);

    QPainterPath wave;
    // The wave starts and ends 20 units outside the box, so its line ends stay out of view.
    wave.moveTo(-20, 0.73 * h);
    wave.cubicTo(0.2 * w, 0.64 * h, 0.42 * w, 0.82 * h, 0.62 * w, 0.69 * h);
    wave.cubicTo(0.8 * w, 0.56 * h, 0.9 * w, 0.48 * h, w + 20, 0.53 * h);
    QColor line(0xFFC21E4A);
    line.setAlphaF(0.15f);
    painter.strokePath(wave, QPen(line, 1.2));
    painter.restore();
}

QImage ObsidianLayer::render(const QSizeF &size, qreal devicePixelRatio)
{
    // Rounds up so that a fractional size is fully covered: 100.5 at ratio 1.5 is 150.75, which
    // becomes 151 pixels.
    const QSize pixels(int(std::ceil(size.width() * devicePixelRatio)),
                       int(std::ceil(size.height() * devicePixelRatio)));
    if (pixels.isEmpty()) {
        return {};
    }
    // Opaque: the software renderer then keeps this very picture, in its own format, as the texture.
    QImage image(pixels, QImage::Format_RGB32);
    // Lets the painter below use logical coordinates; it has to be set before the painter is
    // opened.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels, and the rounded-up last column or row may be only
    // partly covered by the gradient.
    image.fill(kFill);
    QPainter painter(&image);
    paintObsidian(painter, size);
    return image;
}

QSGNode *ObsidianLayer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // With no old node the picture is tried again even if the layer is not dirty, for instance
    // after an empty size gave none.
    if (!m_dirty && old) {
        return old;
    }
    m_dirty = false;
    // A new picture is a new node: the old one takes its texture with it.
    delete old;
    const QImage image = window() ? render(size(), window()->effectiveDevicePixelRatio()) : QImage();
    if (image.isNull()) {
        return nullptr;
    }
    QSGImageNode *node = imageNode(*window(), image, QRectF(0, 0, width(), height()));
    ++m_paintCount;
    Q_EMIT painted();
    return node;
}

} // namespace norvi
