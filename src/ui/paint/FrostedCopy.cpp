#include "FrostedCopy.h"

#include "ImageNode.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>
#include <vector>

namespace norvi {

namespace {

constexpr int settleMs = 150;

// One pass of a box blur of `radius` along rows (or columns, with the strides swapped), the edges
// extended. Works on the four 8-bit channels of premultiplied ARGB at once.
void boxPass(const QRgb *in, QRgb *out, int length, int count, int step, int lineStep, int radius)
{
    const int window = 2 * radius + 1;
    for (int line = 0; line < count; ++line) {
        const QRgb *src = in + qsizetype(line) * lineStep;
        QRgb *dst = out + qsizetype(line) * lineStep;
        int sum[4] = {0, 0, 0, 0};
        const auto at = [&](int i) { return src[qsizetype(std::clamp(i, 0, length - 1)) * step]; };
        const auto add = [&](QRgb p, int sign) {
            sum[0] += sign * qAlpha(p);
            sum[1] += sign * qRed(p);
            sum[2] += sign * qGreen(p);
            sum[3] += sign * qBlue(p);
        };
        for (int i = -radius; i <= radius; ++i)
            add(at(i), 1);
        for (int i = 0; i < length; ++i) {
            dst[qsizetype(i) * step] =
                qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
            add(at(i + radius + 1), 1);
            add(at(i - radius), -1);
        }
    }
}

} // namespace

FrostedCopy::FrostedCopy(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, &FrostedCopy::takeCopy);
}

FrostedCopy::~FrostedCopy() = default;

void FrostedCopy::setSource(QQuickItem *source)
{
    if (source == m_source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &QQuickItem::widthChanged, this, &FrostedCopy::requestCopy);
        connect(m_source, &QQuickItem::heightChanged, this, &FrostedCopy::requestCopy);
    }
    requestCopy();
    Q_EMIT sourceChanged();
}

void FrostedCopy::setSigma(qreal sigma)
{
    sigma = std::max<qreal>(0, sigma);
    if (qFuzzyCompare(sigma + 1, m_sigma + 1))
        return;
    m_sigma = sigma;
    requestCopy();
    Q_EMIT lookChanged();
}

void FrostedCopy::setCornerRadius(qreal radius)
{
    radius = std::max<qreal>(0, radius);
    if (qFuzzyCompare(radius + 1, m_cornerRadius + 1))
        return;
    m_cornerRadius = radius;
    requestCopy();
    Q_EMIT lookChanged();
}

void FrostedCopy::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    requestCopy();
}

void FrostedCopy::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // A new window is taken up by the next copy (takeCopy).
    if (change == ItemSceneChange || (change == ItemVisibleHasChanged && value.boolValue))
        requestCopy();
}

void FrostedCopy::watchWindow(QQuickWindow *window)
{
    disconnect(m_frames);
    m_window = window;
    if (m_window) {
        // Queued: the frame may end on the render thread.
        m_frames = connect(m_window, &QQuickWindow::afterFrameEnd, this, &FrostedCopy::onFrame,
                           Qt::QueuedConnection);
    }
}

void FrostedCopy::onFrame()
{
    // The frames this item caused itself (a copy being taken, a new copy shown) change nothing
    // under it; any other frame may have.
    if (m_grabbing)
        return;
    if (m_ownFrames > 0) {
        --m_ownFrames;
        return;
    }
    requestCopy();
}

void FrostedCopy::componentComplete()
{
    QQuickItem::componentComplete();
    requestCopy();
}

void FrostedCopy::requestCopy()
{
    // Not restarted while waiting: during a long animation a copy is still taken now and then.
    if (!m_settle.isActive())
        m_settle.start();
}

int FrostedCopy::downscale() const
{
    return std::clamp(int(m_sigma / 3), 1, 4);
}

void FrostedCopy::takeCopy()
{
    // The window is followed from here: an item made with its parent already in a window is never
    // told of that window.
    if (window() != m_window)
        watchWindow(window());
    if (m_grabbing || !m_source || !m_window || !isVisible() || width() <= 0 || height() <= 0 ||
        m_source->width() < 1 || m_source->height() < 1)
        return;
    const int scale = downscale();
    const QSize size(std::max(1, int(m_source->width() / scale)),
                     std::max(1, int(m_source->height() / scale)));
    const QSharedPointer<QQuickItemGrabResult> result = m_source->grabToImage(size);
    if (!result)
        return;
    m_grabbing = true;
    connect(result.data(), &QQuickItemGrabResult::ready, this, [this, result, scale] {
        m_grabbing = false;
        // The frame that took the copy may end after this.
        m_ownFrames = 1;
        useCopy(result->image(), 1.0 / scale);
    });
}

void FrostedCopy::useCopy(const QImage &grabbed, qreal scale)
{
    if (grabbed.isNull() || !m_source || width() <= 0 || height() <= 0)
        return;
    const QImage source = grabbed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // What lies under this item, with a margin for the blur to draw from, in the copy's pixels.
    const QRectF under = mapRectToItem(m_source, QRectF(0, 0, width(), height()));
    const qreal margin = 3 * m_sigma;
    const QRect piece =
        QRectF(under.x() * scale, under.y() * scale, under.width() * scale, under.height() * scale)
            .adjusted(-margin * scale, -margin * scale, margin * scale, margin * scale)
            .toAlignedRect()
            .intersected(source.rect());
    if (piece.isEmpty())
        return;
    const QImage frosted = blurred(source.copy(piece), m_sigma * scale);

    const qreal ratio = m_window ? m_window->effectiveDevicePixelRatio() : 1.0;
    QImage picture(QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, width(), height()), m_cornerRadius, m_cornerRadius);
        painter.setClipPath(shape);
        const QRectF target(piece.x() / scale - under.x(), piece.y() / scale - under.y(),
                            piece.width() / scale, piece.height() / scale);
        painter.drawImage(target, frosted);
    }
    if (picture == m_picture)
        return;
    m_picture = std::move(picture);
    m_pictureChanged = true;
    ++m_copies;
    ++m_ownFrames;
    update();
    Q_EMIT copied();
}

QImage FrostedCopy::blurred(const QImage &image, qreal sigma)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || out.isNull())
        return out;
    // Three boxes of this width blur about as much as a Gaussian of sigma.
    const int radius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    const int w = out.width();
    const int h = out.height();
    Q_ASSERT(out.bytesPerLine() == w * 4);
    std::vector<QRgb> scratch(size_t(w) * size_t(h));
    auto *pixels = reinterpret_cast<QRgb *>(out.bits());
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(pixels, scratch.data(), w, h, 1, w, radius);
        boxPass(scratch.data(), pixels, h, w, w, 1, radius);
    }
    return out;
}

QSGNode *FrostedCopy::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (old && !m_pictureChanged) {
        static_cast<QSGImageNode *>(old)->setRect(QRectF(0, 0, width(), height()));
        return old;
    }
    m_pictureChanged = false;
    delete old;
    if (m_picture.isNull() || !window())
        return nullptr;
    return imageNode(*window(), m_picture, QRectF(0, 0, width(), height()));
}

} // namespace norvi
