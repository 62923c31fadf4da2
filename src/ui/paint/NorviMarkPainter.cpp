/*
 * Draws the mark as vector shapes in a 100 x 100 design square that is scaled to the target.
 * paintNorviMark() picks a style from the pixel size, sets up the transform, paints the vessel and
 * then the figure, shrunk to fit inside it. Both painting helpers take coordinates and stroke
 * widths in design units, so they depend on that transform being in place. The style decides
 * between gradients and one solid colour.
 */
#include "NorviMarkPainter.h"

#include "SoftDisc.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace norvi {

namespace {

const QColor kWine(0xFFC21E4A);
const QColor kPink(0xFFFFC2D1);
const QColor kRose(0xFFD42A5C);
const QColor kDeep(0xFF6B0A22);
const QColor kDark(0xFF1A0008);
const QColor kDetail = QColor::fromRgba(0xD9F0B7C6);
const QColor kDotLight(0xFFF0B7C6);

QColor wineAt(qreal alpha)
{
    QColor c = kWine;
    c.setAlphaF(float(alpha));
    return c;
}

// Gives the shape that paintVessel() both fills and strokes. none yields an empty path.
QPainterPath vesselOutline(NVessel vessel)
{
    QPainterPath path;
    switch (vessel) {
    case NVessel::none:
        break;
    case NVessel::id:
        path.addEllipse(QPointF(50, 50), 40, 40);
        break;
    case NVessel::mail:
        path.addRoundedRect(QRectF(8, 20, 84, 64), 18, 18);
        break;
    case NVessel::vpn:
        path.moveTo(50, 6);
        path.lineTo(86, 18);
        path.lineTo(86, 48);
        path.cubicTo(86, 70, 70, 86, 50, 95);
        path.cubicTo(30, 86, 14, 70, 14, 48);
        path.lineTo(14, 18);
        path.closeSubpath();
        break;
    case NVessel::notes:
        // Qt's angles run counter-clockwise on screen, so the clockwise arcs have negative sweeps.
        path.moveTo(26, 6);
        path.lineTo(66, 6);
        path.lineTo(88, 28);
        path.lineTo(88, 80);
        // Starts at (88, 80), where the line above ended, and turns to (74, 94), the bottom of the
        // corner circle. Each start angle has to match the current point, or arcTo() would add a
        // joining line.
        path.arcTo(QRectF(60, 66, 28, 28), 0, -90);
        path.lineTo(26, 94);
        path.arcTo(QRectF(12, 66, 28, 28), 270, -90);
        path.lineTo(12, 20);
        path.arcTo(QRectF(12, 6, 28, 28), 180, -90);
        path.closeSubpath();
        break;
    case NVessel::tweak:
        path.moveTo(50, 5);
        path.lineTo(89, 27.5);
        path.lineTo(89, 72.5);
        path.lineTo(50, 95);
        path.lineTo(11, 72.5);
        path.lineTo(11, 27.5);
        path.closeSubpath();
        break;
    }
    return path;
}

// Where the figure's origin goes once it is scaled by 0.56. Across, 22 centres it: 50 * 0.56 + 22
// = 50. Down, it depends on the vessel: the arch's path runs from 25 to 84, middle 54.5, so for
// mail 54.5 * 0.56 + 21.5 is about 52, the middle of the 20 to 84 envelope.
QPointF figureOffset(NVessel vessel)
{
    switch (vessel) {
    case NVessel::none:
        return {0, 0};
    case NVessel::id:
    case NVessel::notes:
        return {22, 18.1};
    case NVessel::mail:
        return {22, 21.5};
    case NVessel::vpn:
        return {22, 17.8};
    case NVessel::tweak:
        return {22, 21};
    }
    return {0, 0};
}

QPen roundPen(const QBrush &brush, qreal width)
{
    QPen pen(brush, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void paintVessel(QPainter &p, NVessel vessel, const NorviMarkStyle &style)
{
    const QPainterPath outline = vesselOutline(vessel);
    p.fillPath(outline, wineAt(0.10));

    QBrush strokeBrush(kWine);
    if (!style.solid) {
        // The gradient follows the outline's own bounds, so every vessel shape runs through the
        // full range from top to bottom.
        const QRectF bounds = outline.boundingRect();
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
        gradient.setColorAt(0, kPink);
        gradient.setColorAt(0.5, kRose);
        gradient.setColorAt(1, kDeep);
        strokeBrush = QBrush(gradient);
    }
    p.strokePath(outline, roundPen(strokeBrush, style.vesselStroke));

    const QColor detail = style.solid ? kWine : kDetail;
    switch (vessel) {
    case NVessel::id: {
        // The dots sit on the circle's diagonals: 40 * cos 45° is about 28.3, and 50 - 28.3 =
        // 21.7.
        const QPointF dots[4] = {{21.7, 21.7}, {78.3, 21.7}, {21.7, 78.3}, {78.3, 78.3}};
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i) {
            // The dark ring that parts a dot from the circle is thinner than a pixel at small
            // sizes, where it would only muddy the solid colour.
            if (!style.solid) {
                p.setBrush(kDark);
                p.drawEllipse(dots[i], 6.25, 6.25);
            }
            // The first two dots are the upper ones; they get the light colour and the lower two
            // rose, in step with the outline's gradient.
            p.setBrush(style.solid ? kWine : (i < 2 ? kDotLight : kRose));
            p.drawEllipse(dots[i], 5, 5);
        }
        break;
    }
    case NVessel::mail:
        p.setPen(roundPen(detail, style.vesselStroke));
        p.drawLine(QPointF(17, 29), QPointF(30, 39));
        p.drawLine(QPointF(83, 29), QPointF(70, 39));
        break;
    case NVessel::notes: {
        QPainterPath fold;
        fold.moveTo(66, 9);
        fold.lineTo(66, 22);
        // A positive sweep this time: the fold turns counter-clockwise from (66, 22) to (72, 28).
        fold.arcTo(QRectF(66, 16, 12, 12), 180, 90);
        fold.lineTo(85, 28);
        p.strokePath(fold, roundPen(detail, style.vesselStroke));
        break;
    }
    case NVessel::none:
    case NVessel::vpn:
    case NVessel::tweak:
        break;
    }
}

void paintFigure(QPainter &p, const NorviMarkStyle &style)
{
    // Goes first so that the arch and the core lie on top of it.
    if (style.glow) {
        SoftDisc::paint(p, QPointF(50, 62), 12, 6, kWine);
    }

    QPainterPath arch;
    arch.moveTo(27, 84);
    arch.lineTo(27, 48);
    // Half a circle of radius 23 around (50, 48), clockwise over the top from (27, 48) to (73,
    // 48). The path is stroked and left open at the bottom.
    arch.arcTo(QRectF(27, 25, 46, 46), 180, -180);
    arch.lineTo(73, 84);
    QBrush archBrush(kWine);
    if (!style.solid) {
        QLinearGradient body(27, 25, 73, 84);
        body.setColorAt(0, kPink);
        body.setColorAt(0.42, kRose);
        body.setColorAt(1, kDeep);
        archBrush = QBrush(body);
    }
    QPen archPen(archBrush, style.archStroke);
    archPen.setCapStyle(Qt::RoundCap);
    archPen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(arch, archPen);

    QBrush coreBrush(kWine);
    if (!style.solid) {
        // Spans the box around the core circle, 8 units each way from (50, 62), so the colours run
        // across its whole diagonal.
        QLinearGradient core(42, 54, 58, 70);
        core.setColorAt(0, kPink);
        core.setColorAt(0.42, kRose);
        core.setColorAt(1, kDeep);
        coreBrush = QBrush(core);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(coreBrush);
    p.drawEllipse(QPointF(50, 62), 8, 8);
}

} // namespace

// Both 24 and 32 count as medium. Widths are design units, so in pixels they still grow with the
// mark: the vessel stroke is 5 * 0.20 = 1 px at 20 and 3 * 0.64 = 1.92 px at 64.
NorviMarkStyle NorviMarkStyle::forSize(qreal size)
{
    NorviMarkStyle style;
    if (size < 24) {
        style.sizeClass = SizeClass::small;
        style.vesselStroke = 5;
        style.archStroke = 12;
        style.solid = true;
    } else if (size <= 32) {
        style.sizeClass = SizeClass::medium;
        style.vesselStroke = 4;
        style.archStroke = 12;
    } else {
        style.sizeClass = SizeClass::large;
        style.vesselStroke = 3;
        style.archStroke = 10;
    }
    style.glow = size >= 48;
    return style;
}

QString NorviMarkStyle::sizeClassName() const
{
    switch (sizeClass) {
    case SizeClass::small:
        return QStringLiteral("small");
    case SizeClass::medium:
        return QStringLiteral("medium");
    case SizeClass::large:
        return QStringLiteral("large");
    }
    return QStringLiteral("large");
}

void paintNorviMark(QPainter &painter, const QRectF &rect, NVessel vessel)
{
    const qreal side = std::min(rect.width(), rect.height());
    // An empty rect has nothing to draw and would give a zero scale.
    if (side <= 0) {
        return;
    }
    const NorviMarkStyle style = NorviMarkStyle::forSize(side);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the square before scaling: a 60 x 40 rect at the origin has side 40, so it moves by
    // (10, 0) and scales by 0.4.
    painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
    painter.scale(side / 100, side / 100);
    if (vessel != NVessel::none) {
        paintVessel(painter, vessel, style);
        // The offset is in vessel units, so it has to be applied before the 0.56 scale. This also
        // thins the arch stroke inside a vessel, while a mark without one shows the figure at full
        // size.
        painter.translate(figureOffset(vessel));
        painter.scale(0.56, 0.56);
    }
    paintFigure(painter, style);
    painter.restore();
}

} // namespace norvi
