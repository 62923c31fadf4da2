/*
 * Computes a blurred rounded rectangle on the CPU and shows it as one image node. Setters and size
 * changes mark the item dirty; updatePaintNode() then renders a new image and places it so that it
 * overhangs the item evenly. The picture is the product of a horizontal and a vertical falloff,
 * which lets render() compute a quarter of it and mirror the rest. Corner radius and margin come
 * from the same helpers in rendering and placement, which keeps the two aligned.
 */
#include "RoundedGlow.h"

#include "ImageNode.h"

#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace norvi {

namespace {

double smoothstep(double edge0, double edge1, double x)
{
    // An empty range becomes a hard step, which avoids dividing by zero when the band has no
    // width.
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

// The falloff along one axis of `extent` pixels, sampled at pixel centres; the same from both ends.
std::vector<double> falloff(int extent, double band)
{
    std::vector<double> values(size_t(std::max(extent, 0)));
    for (int i = 0; i < (extent + 1) / 2; ++i) {
        const double t = (i + 0.5) / extent;
        // Measures the distance to the nearer end. With extent 5 and band 0.4 the distances 0.1,
        // 0.3 and 0.5 give about 0.16, 0.84 and 1, and the last two pixels mirror the first two.
        values[size_t(i)] = smoothstep(0.0, band, 0.5 - std::abs(0.5 - t));
        values[size_t(extent - 1 - i)] = values[size_t(i)];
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
    // qFuzzyCompare() does not work against zero, which is a normal value here, so both sides are
    // shifted by one.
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

// Common end of the setters. The signal comes last, so its handlers already see the new value and
// the dirty mark.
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

// Limits the corner to half the shorter side plus the glow: a 100 x 40 item with glow 10 allows
// 30, so a requested 50 becomes 30. The stored property keeps the 50, and a later resize can bring
// it into effect.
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
    // Continuing that example, the reach is 10 + 30 = 40, so the image is 180 x 120.
    const int margin = int(std::ceil(reach()));
    const int w = size.width() + 2 * margin;
    const int h = size.height() + 2 * margin;
    if (w <= 0 || h <= 0 || size.isEmpty())
        return {};
    const double inverseSpread = 1.0 - m_spread;
    // The band is a fraction of the image width. With spread 0 the example gives (10 + 60) / 180,
    // about 0.39; bandY rescales it to 70 / 120 so that the band is equally many pixels on both
    // axes.
    const double bandX = (inverseSpread * inverseSpread * m_glowRadius + corner * 2.0) / w;
    const double bandY = bandX * (double(w) / h);
    // Spread narrows the ramp around 0.5: 0 keeps 0..1, 0.5 gives 0.25..0.75, and 1 leaves a hard
    // edge.
    const double low = m_spread / 2.0;
    const double high = 1.0 - low;
    const std::vector<double> across = falloff(w, bandX);
    const std::vector<double> down = falloff(h, bandY);

    const QColor rgb = m_color.toRgb();
    const double a = rgb.alphaF();
    // The image format is premultiplied, so the colours carry the alpha; pixel() scales all four
    // channels by the same factor to keep that true.
    const double r = rgb.redF() * a;
    const double g = rgb.greenF() * a;
    const double b = rgb.blueF() * a;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // A pixel depends only on the falloff of its column and of its row. Both are the same from
    // either end, so the top-left quarter is computed and mirrored into the others; within it, a
    // row whose falloff equals the one above is a copy of it (the flat middle of a large panel's
    // shadow), and so is a pixel whose column falloff equals its left neighbour's.
    const auto channel = [](double value) { return int(value * 255 + 0.5); };
    const auto pixel = [&](double value) {
        const double m = linearstep(low, high, value);
        const double k = m * m;
        return qRgba(channel(r * k), channel(g * k), channel(b * k), channel(a * k));
    };
    // Rounded up so that an odd size has its middle column and row computed too.
    const int halfWidth = (w + 1) / 2;
    const int halfHeight = (h + 1) / 2;
    for (int y = 0; y < halfHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // Exact comparison works because the flat middle is clamped to exactly 1. The row above is
        // already mirrored, so the copy is complete.
        if (y > 0 && down[size_t(y)] == down[size_t(y - 1)]) {
            std::memcpy(line, image.constScanLine(y - 1), size_t(w) * sizeof(QRgb));
            continue;
        }
        QRgb value = pixel(across[0] * down[size_t(y)]);
        for (int x = 0; x < halfWidth; ++x) {
            if (x > 0 && across[size_t(x)] != across[size_t(x - 1)]) {
                value = pixel(across[size_t(x)] * down[size_t(y)]);
            }
            line[x] = value;
            line[w - 1 - x] = value;
        }
    }
    // Copies from finished rows: with h = 5, row 3 takes row 1 and row 4 takes row 0.
    for (int y = halfHeight; y < h; ++y) {
        std::memcpy(image.scanLine(y), image.constScanLine(h - 1 - y), size_t(w) * sizeof(QRgb));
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
    // A fully transparent colour needs no node. Setting another colour marks the item dirty again.
    if (size.isEmpty() || m_color.alpha() == 0 || !window())
        return nullptr;
    const QImage image = render(size);
    if (image.isNull())
        return nullptr;
    // Has to equal the margin used in render(), or the glow would sit off-centre around the item.
    const qreal margin = std::ceil(reach());
    return imageNode(*window(), image, QRectF(-margin, -margin, image.width(), image.height()));
}

} // namespace norvi
