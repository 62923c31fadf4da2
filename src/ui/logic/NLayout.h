#pragma once

#include <QString>
#include <QtGlobal>

namespace norvi {

// The three widths the pages adapt to.
enum class NLayout
{
    phone,
    tablet,
    desktop
};

// phone below 720 logical pixels, desktop from 1100, tablet in between.
NLayout layoutOf(qreal windowWidth);
QString layoutName(NLayout layout);

// A toast is as wide as the window less 24, but 200 to 520 px.
qreal toastWidth(qreal windowWidth);
// A dialog keeps 16 px from both window edges and is at most `width` wide.
qreal dialogWidth(qreal windowWidth, qreal width);
// and at most 88 % of the window's height tall.
qreal dialogMaxHeight(qreal windowHeight);

} // namespace norvi
