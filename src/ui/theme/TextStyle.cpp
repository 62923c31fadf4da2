#include "TextStyle.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace norvi {

TextStyle::TextStyle(const Spec &spec, QObject *parent)
    : QObject(parent)
    , m_color(spec.color)
    , m_size(spec.size)
    , m_lineHeight(spec.size * spec.lineHeightFactor)
{
    m_font.setFamilies(spec.families);
    // Sizes of the scale are whole pixels except the monospace 12.5; QFont keeps fractional sizes
    // only in points, so that one goes through the screen's logical resolution.
    if (std::floor(spec.size) == spec.size) {
        m_font.setPixelSize(int(spec.size));
    } else {
        const QScreen *screen = QGuiApplication::primaryScreen();
        const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        m_font.setPointSizeF(spec.size * 72.0 / dpi);
    }
    m_font.setWeight(spec.weight);
    m_font.setLetterSpacing(QFont::AbsoluteSpacing, spec.letterSpacing);
    if (spec.families.contains(QStringLiteral("monospace"))) {
        m_font.setStyleHint(QFont::TypeWriter);
    }
}

} // namespace norvi
