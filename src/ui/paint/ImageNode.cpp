/*
 * Turns a CPU-side picture into a scene graph image node, uploading it through the given window
 * and returning the node to the caller.
 */
#include "ImageNode.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace norvi {

QSGImageNode *imageNode(QQuickWindow &window, const QImage &image, const QRectF &rect)
{
    QSGImageNode *node = window.createImageNode();
    node->setTexture(window.createTextureFromImage(image, image.hasAlphaChannel()
                                                              ? QQuickWindow::TextureHasAlphaChannel
                                                              : QQuickWindow::CreateTextureOptions()));
    // Without this, deleting the node would leave its texture behind.
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    node->setRect(rect);
    return node;
}

} // namespace norvi
