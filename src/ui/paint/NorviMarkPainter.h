#pragma once

#include "logic/NVessel.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace norvi {

// How a mark of a given size is drawn: the strokes get thicker as the mark gets smaller, the glow
// only shows from 48 px, and below 24 px every coloured part is solid wine so it stays legible.
struct NorviMarkStyle
{
    enum class SizeClass
    {
        small,
        medium,
        large
    };

    SizeClass sizeClass = SizeClass::large;
    qreal vesselStroke = 3; // in units of the 100 x 100 design square
    qreal archStroke = 10;
    bool glow = false;
    bool solid = false;

    static NorviMarkStyle forSize(qreal size);
    QString sizeClassName() const;
};

// Paints the brand mark into the largest square centred in rect.
void paintNorviMark(QPainter &painter, const QRectF &rect, NVessel vessel);

} // namespace norvi
