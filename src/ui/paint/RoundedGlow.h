#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// A soft glow around a rounded rectangle the size of the item, reaching `glowRadius` beyond it:
// shadows under panels and the halo of highlighted buttons. The glow is computed once per size and
// look on the CPU and drawn as one image, so it looks the same on every renderer, the software one
// included (which draws no shader effects). The falloff is the classic rectangular glow's: a
// smoothstep across the glow band on each axis, their product sharpened by `spread`.
class RoundedGlow : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal glowRadius READ glowRadius WRITE setGlowRadius NOTIFY glowRadiusChanged)
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY spreadChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)

public:
    explicit RoundedGlow(QQuickItem *parent = nullptr);

    qreal glowRadius() const { return m_glowRadius; }
    void setGlowRadius(qreal radius);
    qreal spread() const { return m_spread; }
    void setSpread(qreal spread);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    // How far the picture reaches beyond the item on each side.
    qreal reach() const;
    // The glow for an item of `size` (premultiplied ARGB, `reach()` larger on each side).
    QImage render(const QSize &size) const;

Q_SIGNALS:
    void glowRadiusChanged();
    void spreadChanged();
    void colorChanged();
    void cornerRadiusChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    qreal clampedCornerRadius() const;
    void changed(void (RoundedGlow::*signal)());

    qreal m_glowRadius = 0;
    qreal m_spread = 0;
    QColor m_color = Qt::white;
    qreal m_cornerRadius = 0;
    bool m_dirty = true;
};

} // namespace norvi
