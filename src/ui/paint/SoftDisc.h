#pragma once

#include <QColor>
#include <QPointF>
#include <QRadialGradient>

class QPainter;

namespace norvi {

// A filled disc blurred with a Gaussian of the given sigma, drawn as a radial gradient whose stops
// follow the exact profile of the blurred disc. That gives the soft glows and background discs
// without rendering and blurring an offscreen image, and looks the same at every scale.
class SoftDisc
{
public:
    // Strength (0..1) of a disc of radius r blurred with sigma, at distance d from its centre.
    static qreal profile(qreal d, qreal radius, qreal sigma);

    // The gradient reaches three sigmas beyond the disc, where the profile is below 1 %.
    static QRadialGradient gradient(QPointF centre, qreal radius, qreal sigma, const QColor &color);
    static void paint(QPainter &painter, QPointF centre, qreal radius, qreal sigma, const QColor &color);
};

} // namespace norvi
