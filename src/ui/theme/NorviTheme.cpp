/*
 * Fills in the theme's text styles and answers the lookups that need code. The constructor turns
 * sizes, weights and colours into TextStyle objects through style(), and the monospace style is
 * built by hand because it has its own font families. QML and C++ both get their instance through
 * buildNorviTheme().
 */
#include "NorviTheme.h"

#include "UiLog.h"

#include <QQmlEngine>

namespace norvi {

NorviTheme::NorviTheme(QObject *parent)
    : QObject(parent)
{
    // The colours and font family used here are default member initialisers, so they are set
    // before this body runs. Letter spacing is in pixels, and 34.0 / 28.0 at size 28 gives a 34 px
    // line.
    m_pageTitle = style(28, QFont::DemiBold, -0.56, 34.0 / 28.0, m_text);
    m_sectionTitle = style(20, QFont::DemiBold, -0.2, 1.3, m_text);
    m_lead = style(17, QFont::Normal, 0, 26.0 / 17.0, m_text);
    m_body = style(15, QFont::Normal, 0, 22.0 / 15.0, m_text);
    m_bodySecondary = style(15, QFont::Normal, 0, 22.0 / 15.0, m_textSecondary);
    m_bodyStrong = style(15, QFont::DemiBold, 0, 22.0 / 15.0, m_text);
    m_caption = style(13, QFont::Normal, 0, 18.0 / 13.0, m_muted);
    m_overline = style(11, QFont::Medium, 1.76, 14.0 / 11.0, m_muted);
    m_toolTipText = style(13, QFont::Normal, 0, 18.0 / 13.0, m_text);
    m_floatingText = style(15, QFont::Normal, 0, 22.0 / 15.0, m_text);
    m_input = style(15, QFont::Normal, 0, 22.0 / 15.0, m_text);

    TextStyle::Spec mono;
    // The line height comes to 12.5 * 1.45 = 18.125 px.
    mono.size = 12.5;
    mono.lineHeightFactor = 1.45;
    mono.color = m_textSecondary;
    // Bundled (loadBundledFonts), so codes look the same on every system: fixed width, a dotted
    // zero that no O is taken for, and Cyrillic.
    mono.families = {QStringLiteral("JetBrains Mono"), QStringLiteral("monospace")};
    m_mono = new TextStyle(mono, this);
}

// The instance has no parent because the QML engine takes ownership of the singleton it gets here.
NorviTheme *NorviTheme::create(QQmlEngine *, QJSEngine *)
{
    return buildNorviTheme();
}

TextStyle *NorviTheme::style(qreal size, QFont::Weight weight, qreal letterSpacing, qreal lineHeightFactor,
                             QColor color)
{
    TextStyle::Spec spec;
    spec.size = size;
    spec.weight = weight;
    spec.letterSpacing = letterSpacing;
    spec.lineHeightFactor = lineHeightFactor;
    spec.color = color;
    spec.families = {m_fontFamily};
    return new TextStyle(spec, this);
}

// The match is exact and case-sensitive; an unknown name is logged and gets the neutral colour.
QColor NorviTheme::toneColor(const QString &tone) const
{
    if (tone == QLatin1String("wine")) {
        return m_wine;
    }
    if (tone == QLatin1String("ok")) {
        return m_ok;
    }
    if (tone == QLatin1String("warning")) {
        return m_warning;
    }
    if (tone == QLatin1String("danger")) {
        return m_danger;
    }
    if (tone != QLatin1String("neutral")) {
        qCWarning(lcUi) << "unknown tone" << tone << "shown as neutral";
    }
    return m_text;
}

QFont NorviTheme::applicationFont() const
{
    return m_body->font();
}

NorviTheme *buildNorviTheme(QObject *parent)
{
    return new NorviTheme(parent);
}

} // namespace norvi
