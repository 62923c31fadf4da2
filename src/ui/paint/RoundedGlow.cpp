#include "RoundedGlow.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <vector>

namespace norvi {

namespace {

double smoothstep(double edge0, double edge1, double x)
{
    if (edge1 <= edge0)
        return x < edge0 ? 0.0 : 1.0;
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double linearstep(double edge0, double edge1, double x)
{
    if (edge1 <= edge0)
        return x < edge0 ? 0.0 : 1.0;
    return std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
}

// The falloff along one axis of `extent` pixels, sampled at pixel centres.
std::vector<double> falloff(int extent, double band)
{
    std::vector<double> values(size_t(std::max(extent, 0)));
    for (int i = 0; i < extent; ++i) {
        const double t = (i + 0.5) / extent;
        values[size_t(i)] = smoothstep(0.0, band, 0.5 - std::abs(0.5 - t));
    }
    return values;
}

} // namespace

RoundedGlow::RoundedGlow(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void RoundedGlow::setGlowRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    if (qFuzzyCompare(radius + 1, m_glowRadius + 1))
        return;
    m_glowRadius = radius;
    changed(&RoundedGlow::glowRadiusChanged);
}

void RoundedGlow::setSpread(qreal spread)
{
    spread = std::clamp<qreal>(spread, 0, 1);
    if (qFuzzyCompare(spread + 1, m_spread + 1))
        return;
    m_spread = spread;
    changed(&RoundedGlow::spreadChanged);
}

void RoundedGlow::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    changed(&RoundedGlow::colorChanged);
}

void RoundedGlow::setCornerRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    if (qFuzzyCompare(radius + 1, m_cornerRadius + 1))
        return;
    m_cornerRadius = radius;
    changed(&RoundedGlow::cornerRadiusChanged);
}

void RoundedGlow::changed(void (RoundedGlow::*signal)())
{
    m_dirty = true;
    update();
    Q_EMIT(this->*signal)();
}

void RoundedGlow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        m_dirty = true;
        update();
    }
}

qreal RoundedGlow::clampedCornerRadius() const
{
    const qreal most = std::min(width(), height()) / 2 + m_glowRadius;
    return std::clamp<qreal>(m_cornerRadius, 0, std::max<qreal>(0, most));
}

qreal RoundedGlow::reach() const
{
    return m_glowRadius + clampedCornerRadius();
}

QImage RoundedGlow::render(const QSize &size) const
{
    const qreal corner = clampedCornerRadius();
    const int margin = int(std::ceil(reach()));
    const int w = size.width() + 2 * margin;
    const int h = size.height() + 2 * margin;
    if (w <= 0 || h <= 0 || size.isEmpty())
        return {};
    const double inverseSpread = 1.0 - m_spread;
    const double bandX = (inverseSpread * inverseSpread * m_glowRadius + corner * 2.0) / w;
    const double bandY = bandX * (double(w) / h);
    const double low = m_spread / 2.0;
    const double high = 1.0 - low;
    const std::vector<double> across = falloff(w, bandX);
    const std::vector<double> down = falloff(h, bandY);

    const QColor rgb = m_color.toRgb();
    const double a = rgb.alphaF();
    const double r = rgb.redF() * a;
    const double g = rgb.greenF() * a;
    const double b = rgb.blueF() * a;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double m = linearstep(low, high, across[size_t(x)] * down[size_t(y)]);
            const double k = m * m;
            line[x] = qRgba(int(std::lround(r * k * 255)), int(std::lround(g * k * 255)),
                            int(std::lround(b * k * 255)), int(std::lround(a * k * 255)));
        }
    }
    return image;
}

QSGNode *RoundedGlow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const QSize size(int(std::ceil(width())), int(std::ceil(height())));
    if (!m_dirty && old)
        return old;
    m_dirty = false;
    // A new look is a new node: the old one takes its texture with it.
    delete old;
    if (size.isEmpty() || m_color.alpha() == 0 || !window())
        return nullptr;
    const QImage image = render(size);
    if (image.isNull())
        return nullptr;
    QSGImageNode *node = window()->createImageNode();
    node->setTexture(window()->createTextureFromImage(image, QQuickWindow::TextureHasAlphaChannel));
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    const qreal margin = std::ceil(reach());
    node->setRect(QRectF(-margin, -margin, image.width(), image.height()));
    return node;
}

} // namespace norvi
