#include "paint/NorviMarkPainter.h"
#include "paint/RingCanvas.h"
#include "paint/SoftDisc.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <numbers>

using namespace norvi;

namespace {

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
};

QTEST_MAIN(TestUiPainting)
#include "TestUiPainting.moc"
