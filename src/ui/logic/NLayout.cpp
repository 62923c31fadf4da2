/*
 * Maps window sizes to a layout class and to toast and dialog limits, each computed from its
 * arguments alone.
 */
#include "NLayout.h"

#include <algorithm>

namespace norvi {

NLayout layoutOf(qreal windowWidth)
{
    if (windowWidth < 720) {
        return NLayout::Phone;
    }
    if (windowWidth >= 1100) {
        return NLayout::Desktop;
    }
    return NLayout::Tablet;
}

QString layoutName(NLayout layout)
{
    switch (layout) {
    case NLayout::Phone:
        return QStringLiteral("phone");
    case NLayout::Tablet:
        return QStringLiteral("tablet");
    case NLayout::Desktop:
        return QStringLiteral("desktop");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("desktop");
}

qreal toastWidth(qreal windowWidth)
{
    // A 400 px window gives 376, a 1000 px one stops at 520.
    return std::clamp(windowWidth - 24, 200.0, 520.0);
}

qreal dialogWidth(qreal windowWidth, qreal width)
{
    // Below 32 px the difference turns negative, hence the floor of zero.
    return std::max(0.0, std::min(width, windowWidth - 32));
}

qreal dialogMaxHeight(qreal windowHeight)
{
    return std::max(0.0, windowHeight * 0.88);
}

} // namespace norvi
