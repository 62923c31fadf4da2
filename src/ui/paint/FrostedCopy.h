#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// Frosted glass for renderers without shader effects (Qt Quick's software renderer): a blurred
// copy of what the `source` item shows under this item, clipped to a rounded rectangle. The copy
// is taken when the item appears, moves or changes size, and again shortly after the window drew
// anything else; a copy that comes out the same is not drawn again, so a still window stays idle.
// The source is copied at a fraction of its size: a blur that wide loses nothing by it.
class FrostedCopy : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(qreal sigma READ sigma WRITE setSigma NOTIFY lookChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY lookChanged)
    Q_PROPERTY(int copies READ copies NOTIFY copied)

public:
    explicit FrostedCopy(QQuickItem *parent = nullptr);
    ~FrostedCopy() override;

    QQuickItem *source() const { return m_source; }
    void setSource(QQuickItem *source);
    qreal sigma() const { return m_sigma; }
    void setSigma(qreal sigma);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    // How many copies were taken so far that changed the picture.
    int copies() const { return m_copies; }

    // A box blur run three times (close to a Gaussian of `sigma`) over a premultiplied image.
    static QImage blurred(const QImage &image, qreal sigma);

Q_SIGNALS:
    void sourceChanged();
    void lookChanged();
    void copied();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void componentComplete() override;

private:
    void watchWindow(QQuickWindow *window);
    void onFrame();
    void requestCopy();
    void takeCopy();
    void useCopy(const QImage &grabbed, qreal scale);
    int downscale() const;

    QPointer<QQuickItem> m_source;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_frames;
    qreal m_sigma = 0;
    qreal m_cornerRadius = 0;
    QTimer m_settle;
    bool m_grabbing = false;
    int m_ownFrames = 0;
    QImage m_picture;
    bool m_pictureChanged = false;
    int m_copies = 0;
};

} // namespace norvi
