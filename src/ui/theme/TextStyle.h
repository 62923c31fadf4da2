#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// One role of the type scale: the font (family, size, weight, letter spacing), the line height in
// pixels and the colour. Views take all four from here so a role looks the same everywhere.
class TextStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("styles come from Theme")
    Q_PROPERTY(QFont font READ font CONSTANT)
    Q_PROPERTY(QColor color READ color CONSTANT)
    Q_PROPERTY(qreal size READ size CONSTANT)
    Q_PROPERTY(int weight READ weight CONSTANT)
    Q_PROPERTY(qreal lineHeight READ lineHeight CONSTANT)

public:
    struct Spec
    {
        qreal size = 15;
        QFont::Weight weight = QFont::Normal;
        qreal letterSpacing = 0;
        qreal lineHeightFactor = 1;
        QColor color;
        QStringList families;
    };

    explicit TextStyle(const Spec &spec, QObject *parent = nullptr);

    QFont font() const { return m_font; }
    QColor color() const { return m_color; }
    qreal size() const { return m_size; }
    int weight() const { return m_font.weight(); }
    // In pixels: the factor of the type scale times the size, so 15 px text with 22/15 spacing is
    // 22 px per line whatever the font's own metrics say.
    qreal lineHeight() const { return m_lineHeight; }

private:
    QFont m_font;
    QColor m_color;
    qreal m_size = 0;
    qreal m_lineHeight = 0;
};

} // namespace norvi
