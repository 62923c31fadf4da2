#pragma once

#include <QImage>
#include <QRectF>

class QQuickWindow;
class QSGImageNode;

namespace norvi {

// A node that draws a picture made on the CPU over `rect`, scaled smoothly and owning its texture;
// the texture keeps the picture's alpha channel when it has one. The painted items that make
// their picture themselves (glows, the backdrop, frosted copies) hand it to the scene graph so.
QSGImageNode *imageNode(QQuickWindow &window, const QImage &image, const QRectF &rect);

} // namespace norvi
