/*
 * Works out how a Gaussian blur fades a disc from its centre outwards and paints that fade.
 * paint() takes its brush from gradient(), which samples profile() at evenly spaced distances and
 * turns each result into an alpha stop. Both compute the same reach, radius + 3 * sigma, and must
 * agree for the fade to end at the ellipse's edge.
 */
#include "SoftDisc.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace norvi {

namespace {

// The modified Bessel function I0 scaled by exp(-z), which stays finite for large z.
double besselI0Scaled(double z)
{
    // The power series settles quickly for small z; from 20 on, a few terms of the asymptotic
    // expansion are enough.
    if (z < 20) {
        double term = 1;
        double sum = 1;
        const double quarter = z * z / 4;
        for (int k = 1; k < 80; ++k) {
            term *= quarter / (double(k) * k);
            sum += term;
            if (term < sum * 1e-12) {
                break;
            }
        }
        return sum * std::exp(-z);
    }
    const double inv = 1 / z;
    return (1 + inv / 8 + 9 * inv * inv / 128 + 225 * inv * inv * inv / 3072) /
           std::sqrt(2 * std::numbers::pi * z);
}

} // namespace

qreal SoftDisc::profile(qreal d, qreal radius, qreal sigma)
{
    if (sigma <= 0) {
        return d <= radius ? 1 : 0;
    }
    // The disc convolved with a radial Gaussian, integrated over the disc's rings (Simpson).
    const int steps = 96;
    const double h = radius / steps;
    const double s2 = sigma * sigma;
    double sum = 0;
    for (int i = 0; i <= steps; ++i) {
        const double rho = i * h;
        // This is exp(-(d² + rho²) / (2 * s2)) * I0(d * rho / s2), regrouped around the scaled I0
        // so that a small sigma does not overflow it.
        const double value =
            rho * std::exp(-(d - rho) * (d - rho) / (2 * s2)) * besselI0Scaled(d * rho / s2) / s2;
        // Simpson's weights run 1, 4, 2, ..., 4, 1, which needs an even number of steps.
        const double weight = (i == 0 || i == steps) ? 1 : (i % 2 ? 4 : 2);
        sum += weight * value;
    }
    return std::clamp(sum * h / 3, 0.0, 1.0);
}

QRadialGradient SoftDisc::gradient(QPointF centre, qreal radius, qreal sigma, const QColor &color)
{
    const qreal outer = radius + 3 * sigma;
    QRadialGradient gradient(centre, outer);
    const int stops = 24;
    for (int i = 0; i <= stops; ++i) {
        const qreal t = qreal(i) / stops;
        QColor c = color;
        // With radius 10 and sigma 2, outer is 16 and the stop at t = 0.5 samples d = 8.
        c.setAlphaF(float(color.alphaF() * profile(t * outer, radius, sigma)));
        gradient.setColorAt(t, c);
    }
    return gradient;
}

void SoftDisc::paint(QPainter &painter, QPointF centre, qreal radius, qreal sigma, const QColor &color)
{
    const qreal outer = radius + 3 * sigma;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient(centre, radius, sigma, color));
    painter.drawEllipse(centre, outer, outer);
    painter.restore();
}

} // namespace norvi
