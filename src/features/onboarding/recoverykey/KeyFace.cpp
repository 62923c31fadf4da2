/*
 * Works on a copy, so base stays unchanged; the absolute spacing is in pixels, like pixelSize.
 */
#include "KeyFace.h"

namespace norvi {

QFont KeyFace::derive(const QFont &base, int pixelSize, int weight, qreal letterSpacing)
{
    QFont font(base);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

} // namespace norvi
