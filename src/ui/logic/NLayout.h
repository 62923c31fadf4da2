#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <QtQml/qqmlregistration.h>

namespace norvi {

namespace layouts {
Q_NAMESPACE
// In QML NLayout.Phone, NLayout.Tablet, NLayout.Desktop: what Ui.layoutOf returns.
QML_NAMED_ELEMENT(NLayout)

// The three widths the pages adapt to.
enum class NLayout
{
    Phone,
    Tablet,
    Desktop
};
Q_ENUM_NS(NLayout)
} // namespace layouts

using layouts::NLayout;

// Phone below 720 logical pixels, Desktop from 1100, tablet in between.
NLayout layoutOf(qreal windowWidth);
QString layoutName(NLayout layout);

// A toast is as wide as the window less 24, but 200 to 520 px.
qreal toastWidth(qreal windowWidth);
// A dialog keeps 16 px from both window edges and is at most `width` wide.
qreal dialogWidth(qreal windowWidth, qreal width);
// and at most 88 % of the window's height tall.
qreal dialogMaxHeight(qreal windowHeight);

} // namespace norvi
