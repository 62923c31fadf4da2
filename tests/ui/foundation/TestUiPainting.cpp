#include "paint/FrostedCopy.h"
#include "paint/NorviMarkPainter.h"
#include "paint/ObsidianLayer.h"
#include "paint/RingCanvas.h"
#include "paint/RoundedGlow.h"
#include "paint/SoftDisc.h"

#include <QGuiApplication>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace norvi;

namespace {

// A plain white item without QML.
struct WhitePatch : QQuickPaintedItem
{
    void paint(QPainter *painter) override { painter->fillRect(boundingRect(), Qt::white); }
};

QImage paintMarkPremultiplied(int size, NVessel vessel)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintNorviMark(painter, QRectF(0, 0, size, size), vessel);
    painter.end();
    return image;
}

QImage paintMark(int size, NVessel vessel)
{
    return paintMarkPremultiplied(size, vessel).convertToFormat(QImage::Format_ARGB32);
}

// Premultiplied, so faint anti-aliased edges compare exactly: wine at any coverage.
bool isWineAtItsAlpha(QRgb p)
{
    const int a = qAlpha(p);
    const auto near = [a](int channel, int wine) { return std::abs(channel - (wine * a + 127) / 255) <= 2; };
    return near(qRed(p), 0xC2) && near(qGreen(p), 0x1E) && near(qBlue(p), 0x4A);
}

QImage paintRing(int side, qreal stroke, qreal value)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    RingCanvas::paintRing(painter, side, stroke, value);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The pixel on the ring's centre line at a clockwise angle from 12 o'clock.
QColor ringPixel(const QImage &image, qreal stroke, qreal degrees)
{
    const qreal radius = (image.width() - stroke) / 2;
    const qreal angle = degrees * std::numbers::pi / 180;
    const qreal c = image.width() / 2.0;
    return image.pixelColor(int(c + radius * std::sin(angle)), int(c - radius * std::cos(angle)));
}

bool isWine(const QColor &c)
{
    return std::abs(c.red() - 0xC2) <= 3 && std::abs(c.green() - 0x1E) <= 3 && std::abs(c.blue() - 0x4A) <= 3;
}

} // namespace

class TestUiPainting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void smallMarkIsSolidWine_data()
    {
        QTest::addColumn<int>("vessel");
        for (const NVessel v :
             {NVessel::none, NVessel::id, NVessel::mail, NVessel::vpn, NVessel::notes, NVessel::tweak}) {
            QTest::newRow(qPrintable(vesselName(v))) << int(v);
        }
    }
    void smallMarkIsSolidWine()
    {
        QFETCH(int, vessel);
        const QImage small = paintMarkPremultiplied(20, NVessel(vessel));
        int painted = 0;
        for (int y = 0; y < small.height(); ++y) {
            for (int x = 0; x < small.width(); ++x) {
                const QRgb p = small.pixel(x, y);
                if (qAlpha(p) == 0) {
                    continue;
                }
                ++painted;
                QVERIFY2(isWineAtItsAlpha(p),
                         qPrintable(QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(p, 8, 16)));
            }
        }
        QVERIFY(painted > 20);

        // One size class up the gradients and light details appear.
        const QImage medium = paintMark(32, NVessel(vessel));
        bool otherColour = false;
        for (int y = 0; y < medium.height() && !otherColour; ++y) {
            for (int x = 0; x < medium.width() && !otherColour; ++x) {
                const QColor c = medium.pixelColor(x, y);
                otherColour = c.alpha() > 200 && !isWine(c);
            }
        }
        QVERIFY(otherColour);
    }

    void glowFrom48Pixels_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("glow");
        QTest::newRow("47") << 47 << false;
        QTest::newRow("48") << 48 << true;
        QTest::newRow("96") << 96 << true;
    }
    void glowFrom48Pixels()
    {
        QFETCH(int, size);
        QFETCH(bool, glow);
        // Between the arch's legs, 14 units below the core: only the glow can reach there.
        const QImage image = paintMark(size, NVessel::none);
        const int alpha = image.pixelColor(int(size * 0.5), int(size * 0.76)).alpha();
        if (glow) {
            QVERIFY2(alpha > 60, qPrintable(QString::number(alpha)));
        } else {
            QCOMPARE(alpha, 0);
        }
    }

    void bareFigureFillsTheSquare()
    {
        // Without a vessel the arch spans the design square (22..78 across, 20..89 down with its
        // stroke and caps); inside the id circle it is scaled to 0.56.
        const auto bounds = [](const QImage &image) {
            QRect box;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixelColor(x, y).alpha() > 128) {
                        box |= QRect(x, y, 1, 1);
                    }
                }
            }
            return box;
        };
        const QRect bare = bounds(paintMark(100, NVessel::none));
        QVERIFY2(std::abs(bare.left() - 22) <= 1 && std::abs(bare.right() - 77) <= 1,
                 qPrintable(QString::number(bare.left())));
        QVERIFY2(std::abs(bare.top() - 20) <= 1 && std::abs(bare.bottom() - 88) <= 1,
                 qPrintable(QString::number(bare.top())));

        // A non-square item draws the mark in the centred square.
        QImage wide(200, 100, QImage::Format_ARGB32_Premultiplied);
        wide.fill(Qt::transparent);
        QPainter painter(&wide);
        paintNorviMark(painter, QRectF(0, 0, 200, 100), NVessel::none);
        painter.end();
        QCOMPARE(bounds(wide.convertToFormat(QImage::Format_ARGB32)), bare.translated(50, 0));
    }

    void ringShowsItsFraction()
    {
        const qreal stroke = 10;
        const auto isTrack = [](const QColor &c) {
            return c.alpha() > 20 && c.alpha() < 45 && c.red() > 240 && c.green() > 240 && c.blue() > 240;
        };
        const auto isArc = [](const QColor &c) { return c.alpha() > 240 && c.red() > c.green(); };

        const QImage empty = paintRing(120, stroke, 0);
        for (const qreal deg : {1.0, 45.0, 90.0, 180.0, 270.0, 359.0}) {
            QVERIFY2(isTrack(ringPixel(empty, stroke, deg)), qPrintable(QString::number(deg)));
        }

        // A quarter runs from 12 to 3 o'clock.
        const QImage quarter = paintRing(120, stroke, 0.25);
        for (const qreal deg : {5.0, 45.0, 80.0}) {
            QVERIFY2(isArc(ringPixel(quarter, stroke, deg)), qPrintable(QString::number(deg)));
        }
        for (const qreal deg : {110.0, 180.0, 270.0, 330.0}) {
            QVERIFY2(isTrack(ringPixel(quarter, stroke, deg)), qPrintable(QString::number(deg)));
        }

        // 1.3 draws a full ring, the same as 1.
        const QImage over = paintRing(120, stroke, 1.3);
        QCOMPARE(over, paintRing(120, stroke, 1.0));
        for (qreal deg = 10; deg < 360; deg += 30) {
            QVERIFY2(isArc(ringPixel(over, stroke, deg)), qPrintable(QString::number(deg)));
        }
    }

    void ringGradientIsFixedToTheAngle()
    {
        const qreal stroke = 10;
        const QImage full = paintRing(160, stroke, 1.0);
        const QImage quarter = paintRing(160, stroke, 0.25);
        // The same angle has the same colour whatever the fraction: a short arc shows only the
        // dark start.
        QCOMPARE(ringPixel(quarter, stroke, 45), ringPixel(full, stroke, 45));
        const QColor start = ringPixel(full, stroke, 6);
        const QColor at216 = ringPixel(full, stroke, 216);
        const QColor end = ringPixel(full, stroke, 354);
        QVERIFY2(start.red() < 0x80 && start.green() < 0x20, qPrintable(start.name()));
        QVERIFY2(std::abs(at216.red() - 0xD4) < 10 && std::abs(at216.green() - 0x2A) < 10,
                 qPrintable(at216.name()));
        QVERIFY2(end.green() > 0xB0 && end.red() > 0xF0, qPrintable(end.name()));
        QCOMPARE(RingCanvas::sweepColor(0), QColor(0xFF6B0A22));
        QCOMPARE(RingCanvas::sweepColor(0.6), QColor(0xFFD42A5C));
        QCOMPARE(RingCanvas::sweepColor(1), QColor(0xFFFFC2D1));
    }

    void softDiscProfile_data()
    {
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("sigma");
        QTest::newRow("mark glow") << 12.0 << 6.0;
        QTest::newRow("first backdrop disc") << 260.0 << 156.0;
        QTest::newRow("second backdrop disc") << 280.0 << 168.0;
    }
    void softDiscProfile()
    {
        QFETCH(qreal, radius);
        QFETCH(qreal, sigma);
        // At the centre a blurred disc keeps 1 - exp(-r^2 / 2 sigma^2) of its strength; beyond
        // three sigmas almost nothing; in between it falls steadily.
        QVERIFY(std::abs(SoftDisc::profile(0, radius, sigma) -
                         (1 - std::exp(-radius * radius / (2 * sigma * sigma)))) < 1e-3);
        QVERIFY(SoftDisc::profile(radius + 3 * sigma, radius, sigma) < 0.02);
        qreal previous = 2;
        for (qreal d = 0; d <= radius + 3 * sigma; d += sigma / 4) {
            const qreal p = SoftDisc::profile(d, radius, sigma);
            QVERIFY(p <= previous + 1e-9);
            previous = p;
        }
        // Without blur it is the plain disc.
        QCOMPARE(SoftDisc::profile(radius - 1, radius, 0), 1.0);
        QCOMPARE(SoftDisc::profile(radius + 1, radius, 0), 0.0);
    }

    // The glow is drawn on the CPU so that every renderer shows it: full colour over the item,
    // fading steadily across the glow band to nothing at the picture's edge.
    // The backdrop is drawn from a picture of its own, made at the window's pixel ratio so that its
    // thin wave stays sharp, and opaque so that the software renderer draws it as it is.
    void obsidianPicture_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("1") << 1.0;
        QTest::newRow("1.25") << 1.25;
        QTest::newRow("2") << 2.0;
    }
    void obsidianPicture()
    {
        QFETCH(qreal, ratio);
        const QImage image = ObsidianLayer::render(QSizeF(401, 300), ratio);
        QCOMPARE(image.size(), QSize(int(std::ceil(401 * ratio)), int(std::ceil(300 * ratio))));
        QCOMPARE(image.devicePixelRatio(), ratio);
        QVERIFY(!image.hasAlphaChannel());
        // The light of the gradient sits near the top-left corner, over the darkest fill.
        QVERIFY(qRed(image.pixel(int(40 * ratio), int(18 * ratio))) > 0x1A);
        QVERIFY(ObsidianLayer::render(QSizeF(0, 300), ratio).isNull());
    }

    void roundedGlowProfile_data()
    {
        QTest::addColumn<qreal>("glowRadius");
        QTest::addColumn<qreal>("spread");
        QTest::addColumn<qreal>("cornerRadius");
        QTest::addColumn<QSize>("size");
        QTest::newRow("button") << 12.0 << 0.1 << 26.0 << QSize(120, 48);
        QTest::newRow("panel shadow") << 48.0 << 0.0 << 66.0 << QSize(560, 230);
        QTest::newRow("corner larger than the item") << 10.0 << 0.5 << 500.0 << QSize(120, 48);
    }
    void roundedGlowProfile()
    {
        QFETCH(qreal, glowRadius);
        QFETCH(qreal, spread);
        QFETCH(qreal, cornerRadius);
        QFETCH(QSize, size);
        RoundedGlow glow;
        glow.setSize(size);
        glow.setGlowRadius(glowRadius);
        glow.setSpread(spread);
        glow.setCornerRadius(cornerRadius);
        glow.setColor(QColor(194, 30, 74, 128));
        const QImage image = glow.render(size);
        const int margin = int(std::ceil(glow.reach()));
        QCOMPARE(image.size(), size + QSize(2 * margin, 2 * margin));
        // The corner is clamped to half the item plus the glow.
        QVERIFY(margin <= 2 * glowRadius + std::min(size.width(), size.height()) / 2 + 1);

        const int cy = image.height() / 2;
        const QRgb centre = image.pixel(image.width() / 2, cy);
        QVERIFY2(qAlpha(centre) >= 127, qPrintable(QString::number(qAlpha(centre))));
        QVERIFY(std::abs(qRed(centre) - 194 * qAlpha(centre) / 255) <= 1); // premultiplied
        QCOMPARE(qAlpha(image.pixel(0, cy)), 0);
        int previous = 256;
        for (int x = image.width() / 2; x >= 0; --x) {
            const int alpha = qAlpha(image.pixel(x, cy));
            QVERIFY(alpha <= previous);
            previous = alpha;
        }
        // The picture is symmetric.
        QCOMPARE(image.pixel(3, cy), image.pixel(image.width() - 4, cy));
    }

    void frostedBlurKeepsLightAndSpreadsIt()
    {
        QImage dot(61, 61, QImage::Format_ARGB32_Premultiplied);
        dot.fill(Qt::transparent);
        dot.setPixel(30, 30, qRgba(255, 255, 255, 255));
        // A large patch so that rounding in the small channels does not hide the light.
        QImage patch(81, 81, QImage::Format_ARGB32_Premultiplied);
        patch.fill(Qt::transparent);
        for (int y = 35; y < 46; ++y)
            for (int x = 35; x < 46; ++x)
                patch.setPixel(x, y, qRgba(255, 255, 255, 255));
        const qreal sigma = 4;
        const QImage blurred = FrostedCopy::blurred(patch, sigma);
        double total = 0;
        double spread = 0;
        for (int y = 0; y < blurred.height(); ++y) {
            for (int x = 0; x < blurred.width(); ++x) {
                const double a = qAlpha(blurred.pixel(x, y));
                total += a;
                spread += a * ((x - 40) * (x - 40));
            }
        }
        // The light is kept (integer averaging loses a little) and spread as far as the blur
        // reaches: the patch's own variance (10) plus sigma squared.
        QVERIFY2(std::abs(total - 121 * 255) < 121 * 255 * 0.1, qPrintable(QString::number(total)));
        const double variance = spread / total;
        QVERIFY2(std::abs(variance - (10 + sigma * sigma)) < 4, qPrintable(QString::number(variance)));
        QCOMPARE(blurred.pixel(40, 30), blurred.pixel(40, 50));
        // A flat picture stays as it is, edges included.
        QImage flat(20, 10, QImage::Format_ARGB32_Premultiplied);
        flat.fill(qRgba(40, 10, 20, 255));
        QCOMPARE(FrostedCopy::blurred(flat, 6), flat);
        QCOMPARE(FrostedCopy::blurred(dot, 0), dot);
    }

    // On the software renderer the frosted glass is a copy of what lies under it: taken when it
    // appears, taken again when the window draws something else, and left alone while the window
    // is still (no frame after frame).
    void frostedCopyFollowsTheBackdropAndStaysIdle()
    {
        QQuickWindow window;
        window.resize(300, 200);
        auto *backdrop = new QQuickItem(window.contentItem());
        backdrop->setSize(QSizeF(300, 200));
        auto *copy = new FrostedCopy(window.contentItem());
        copy->setPosition(QPointF(50, 50));
        copy->setSize(QSizeF(200, 100));
        copy->setSigma(8);
        copy->setCornerRadius(10);
        copy->setSource(backdrop);
        QSignalSpy copied(copy, &FrostedCopy::copied);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(copy->copies() >= 1, 5000);

        // Still: no more copies and no more frames.
        QTest::qWait(500);
        QSignalSpy frames(&window, &QQuickWindow::afterFrameEnd);
        const int before = copy->copies();
        QTest::qWait(800);
        QCOMPARE(copy->copies(), before);
        QCOMPARE(frames.size(), 0);

        // Something new under the glass is copied again.
        auto *patch = new WhitePatch;
        patch->setParentItem(backdrop);
        patch->setPosition(QPointF(100, 80));
        patch->setSize(QSizeF(100, 40));
        QTRY_VERIFY_WITH_TIMEOUT(copy->copies() > before, 5000);
        QVERIFY(copied.size() >= 2);
    }
};

int main(int argc, char *argv[])
{
    // The frosted copy stands in for shader effects on the software renderer: test it there.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    TestUiPainting test;
    return QTest::qExec(&test, argc, argv);
}
#include "TestUiPainting.moc"
