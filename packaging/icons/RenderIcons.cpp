// Renders the application icons from the painted brand mark, so the icons in the menus can never
// drift from the mark the program itself shows: the hicolor PNG sizes, each in the stroke class of
// its size (solid below 24 px). The scalable icon is the SVG beside this file: Qt's SVG writer
// cannot stroke with a gradient.
//
//   norvi-render-icons <output folder> <application id>
//
// writes <folder>/<size>x<size>/apps/<id>.png.

#include "paint/NorviMarkPainter.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
// A backing disc inside the circle, so the icon reads on a light panel as on a dark one: the mark's
// own dark behind its gradients, and its light pink behind the solid wine of the small sizes,
// where wine on the dark would hardly show.
const QColor kDarkBacking(0xFF1A0008);
const QColor kLightBacking(0xFFFFC2D1);

void paintIcon(QPainter &painter, int size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(norvi::NorviMarkStyle::forSize(size).solid ? kLightBacking : kDarkBacking);
    // The vessel's circle has a diameter of 80 of the 100 units; the backing reaches to the middle
    // of its stroke so no dark shows outside it.
    const qreal radius = size * 0.40;
    painter.drawEllipse(QPointF(size / 2.0, size / 2.0), radius, radius);
    norvi::paintNorviMark(painter, QRectF(0, 0, size, size), norvi::NVessel::id);
}

bool writePng(const QString &folder, const QString &appId, int size)
{
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
    if (!QDir().mkpath(dir))
        return false;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paintIcon(painter, size);
    }
    return image.save(dir + QLatin1Char('/') + appId + QLatin1String(".png"), "PNG");
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: norvi-render-icons <output folder> <application id>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString appId = QString::fromLocal8Bit(argv[2]);
    for (const int size : kSizes) {
        if (!writePng(folder, appId, size)) {
            std::fprintf(stderr, "norvi-render-icons: the %dpx icon cannot be written\n", size);
            return 1;
        }
    }
    return 0;
}
