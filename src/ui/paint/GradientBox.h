#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// A rounded rectangle filled with a gradient: linear from its top-left to its bottom-right corner
// (the brand gradient of primary buttons and switched-on toggles, the avatars' fills), or radial
// from a centre given as fractions of the box (the product icons). Qt Quick's own Rectangle only
// runs linear gradients along one axis.
class GradientBox : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor from READ from WRITE setFrom NOTIFY appearanceChanged)
    Q_PROPERTY(QColor to READ to WRITE setTo NOTIFY appearanceChanged)
    // An optional colour between the two, at viaAt (0..1).
    Q_PROPERTY(QColor via READ via WRITE setVia NOTIFY appearanceChanged)
    Q_PROPERTY(qreal viaAt READ viaAt WRITE setViaAt NOTIFY appearanceChanged)
    Q_PROPERTY(bool radial READ radial WRITE setRadial NOTIFY appearanceChanged)
    // Radial only: the centre in fractions of the box, the radius in fractions of its shorter side.
    Q_PROPERTY(QPointF center READ center WRITE setCenter NOTIFY appearanceChanged)
    Q_PROPERTY(qreal radiusFactor READ radiusFactor WRITE setRadiusFactor NOTIFY appearanceChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY appearanceChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY appearanceChanged)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY appearanceChanged)

public:
    explicit GradientBox(QQuickItem *parent = nullptr);

    QColor from() const { return m_from; }
    void setFrom(const QColor &color);
    QColor to() const { return m_to; }
    void setTo(const QColor &color);
    QColor via() const { return m_via; }
    void setVia(const QColor &color);
    qreal viaAt() const { return m_viaAt; }
    void setViaAt(qreal at);
    bool radial() const { return m_radial; }
    void setRadial(bool radial);
    QPointF center() const { return m_center; }
    void setCenter(const QPointF &center);
    qreal radiusFactor() const { return m_radiusFactor; }
    void setRadiusFactor(qreal factor);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void appearanceChanged();

private:
    template <typename T> void assign(T &member, const T &value);

    QColor m_from{0xFFC21E4A};
    QColor m_to{0xFF6B0A22};
    QColor m_via;
    qreal m_viaAt = 0.5;
    bool m_radial = false;
    QPointF m_center{0.5, 0.5};
    qreal m_radiusFactor = 0.5;
    qreal m_radius = 0;
    QColor m_borderColor{Qt::transparent};
    qreal m_borderWidth = 0;
};

} // namespace norvi
