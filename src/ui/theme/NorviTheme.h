/*
 * Holds the design values as plain members with defaults and publishes them to QML as constant
 * properties. Several properties can read one member, so changing a member may recolour more than
 * one kind of control. Plain values are complete once the members are initialised, while the text
 * styles are created in the constructor from those values and live as children of the theme. Since
 * the properties are CONSTANT and have no change signal, a value altered after construction would
 * not reach existing bindings.
 */
#pragma once

#include "TextStyle.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace norvi {

// The one visual theme of the program: every colour, size, duration and type style that views
// use. QML reaches it as the singleton Theme; C++ builds one with buildNorviTheme(). It is
// immutable: a change of language rebuilds views, never the theme.
class NorviTheme : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON

    // Core colours.
    Q_PROPERTY(QColor primary MEMBER m_primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER m_onPrimary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER m_secondary CONSTANT)
    Q_PROPERTY(QColor error MEMBER m_error CONSTANT)
    Q_PROPERTY(QColor surface MEMBER m_surface CONSTANT)
    Q_PROPERTY(QColor text MEMBER m_text CONSTANT)
    Q_PROPERTY(QColor textSecondary MEMBER m_textSecondary CONSTANT)
    Q_PROPERTY(QColor muted MEMBER m_muted CONSTANT)
    Q_PROPERTY(QColor outline MEMBER m_outline CONSTANT)
    Q_PROPERTY(QColor divider MEMBER m_divider CONSTANT)
    Q_PROPERTY(QColor hover MEMBER m_hover CONSTANT)
    Q_PROPERTY(QColor white MEMBER m_white CONSTANT)
    Q_PROPERTY(QColor faintFill MEMBER m_faintFill CONSTANT)
    Q_PROPERTY(QColor faintBorder MEMBER m_faintBorder CONSTANT)
    Q_PROPERTY(int iconSize MEMBER m_iconSize CONSTANT)

    // Brand and tones.
    Q_PROPERTY(QColor brandStart MEMBER m_brandStart CONSTANT)
    Q_PROPERTY(QColor brandEnd MEMBER m_brandEnd CONSTANT)
    Q_PROPERTY(QColor wine MEMBER m_wine CONSTANT)
    Q_PROPERTY(QColor ok MEMBER m_ok CONSTANT)
    Q_PROPERTY(QColor warning MEMBER m_warning CONSTANT)
    Q_PROPERTY(QColor danger MEMBER m_danger CONSTANT)
    Q_PROPERTY(QColor dangerLabel MEMBER m_dangerLabel CONSTANT)

    // Selection, progress, tool tips, scroll bars, check boxes and radio buttons.
    Q_PROPERTY(QColor cursor MEMBER m_cursor CONSTANT)
    Q_PROPERTY(QColor selection MEMBER m_selection CONSTANT)
    Q_PROPERTY(QColor progress MEMBER m_progress CONSTANT)
    Q_PROPERTY(QColor progressTrack MEMBER m_progressTrack CONSTANT)
    Q_PROPERTY(QColor toolTipFill MEMBER m_floatingFill CONSTANT)
    Q_PROPERTY(QColor toolTipBorder MEMBER m_outline CONSTANT)
    Q_PROPERTY(int toolTipRadius MEMBER m_toolTipRadius CONSTANT)
    Q_PROPERTY(int toolTipDelay MEMBER m_toolTipDelay CONSTANT)
    Q_PROPERTY(norvi::TextStyle *toolTipText READ toolTipText CONSTANT)
    Q_PROPERTY(int scrollBarThickness MEMBER m_scrollBarThickness CONSTANT)
    Q_PROPERTY(int scrollBarRadius MEMBER m_scrollBarRadius CONSTANT)
    Q_PROPERTY(QColor scrollBarThumb MEMBER m_scrollBarThumb CONSTANT)
    Q_PROPERTY(QColor checkFill MEMBER m_primary CONSTANT)
    Q_PROPERTY(QColor checkBorder MEMBER m_checkBorder CONSTANT)
    Q_PROPERTY(qreal checkBorderWidth MEMBER m_checkBorderWidth CONSTANT)
    Q_PROPERTY(int checkRadius MEMBER m_checkRadius CONSTANT)
    Q_PROPERTY(QColor radioOn MEMBER m_primary CONSTANT)
    Q_PROPERTY(QColor radioOff MEMBER m_muted CONSTANT)

    // Snack bars (toasts) and pop-up menus.
    Q_PROPERTY(QColor floatingFill MEMBER m_floatingFill CONSTANT)
    Q_PROPERTY(QColor floatingBorder MEMBER m_outline CONSTANT)
    Q_PROPERTY(int floatingRadius MEMBER m_floatingRadius CONSTANT)
    Q_PROPERTY(norvi::TextStyle *floatingText READ floatingText CONSTANT)

    // Text inputs.
    Q_PROPERTY(QColor inputFill MEMBER m_inputFill CONSTANT)
    Q_PROPERTY(QColor inputBorder MEMBER m_outline CONSTANT)
    Q_PROPERTY(QColor inputFocusBorder MEMBER m_secondary CONSTANT)
    Q_PROPERTY(qreal inputFocusBorderWidth MEMBER m_inputFocusBorderWidth CONSTANT)
    Q_PROPERTY(int inputPaddingH MEMBER m_inputPaddingH CONSTANT)
    Q_PROPERTY(int inputPaddingV MEMBER m_inputPaddingV CONSTANT)
    Q_PROPERTY(int inputRadius MEMBER m_inputRadius CONSTANT)
    Q_PROPERTY(QColor hintColor MEMBER m_hintColor CONSTANT)
    Q_PROPERTY(norvi::TextStyle *input READ input CONSTANT)

    // Glass panels and dialogs.
    Q_PROPERTY(QColor glassTint MEMBER m_glassTint CONSTANT)
    Q_PROPERTY(QColor glassBorder MEMBER m_glassBorder CONSTANT)
    Q_PROPERTY(QColor glassHighlight MEMBER m_glassHighlight CONSTANT)
    Q_PROPERTY(QColor dialogTint MEMBER m_dialogTint CONSTANT)
    Q_PROPERTY(QColor barrier MEMBER m_barrier CONSTANT)

    // Durations in milliseconds.
    Q_PROPERTY(int fast MEMBER m_fast CONSTANT)
    Q_PROPERTY(int toggleDuration MEMBER m_toggleDuration CONSTANT)
    Q_PROPERTY(int dialogDuration MEMBER m_dialogDuration CONSTANT)
    Q_PROPERTY(int themeDuration MEMBER m_themeDuration CONSTANT)
    Q_PROPERTY(int crossFade MEMBER m_crossFade CONSTANT)

    // The type scale.
    Q_PROPERTY(QString fontFamily MEMBER m_fontFamily CONSTANT)
    Q_PROPERTY(norvi::TextStyle *pageTitle READ pageTitle CONSTANT)
    Q_PROPERTY(norvi::TextStyle *sectionTitle READ sectionTitle CONSTANT)
    Q_PROPERTY(norvi::TextStyle *lead READ lead CONSTANT)
    Q_PROPERTY(norvi::TextStyle *body READ body CONSTANT)
    Q_PROPERTY(norvi::TextStyle *bodySecondary READ bodySecondary CONSTANT)
    Q_PROPERTY(norvi::TextStyle *bodyStrong READ bodyStrong CONSTANT)
    Q_PROPERTY(norvi::TextStyle *caption READ caption CONSTANT)
    Q_PROPERTY(norvi::TextStyle *overline READ overline CONSTANT)
    // Every code and address the user reads out, types or compares (pairing, invitation and check
    // codes, recovery keys, alias addresses) takes its family from here: font.family:
    // Theme.mono.font.family, or the whole font with a size of the view's own.
    Q_PROPERTY(norvi::TextStyle *mono READ mono CONSTANT)

public:
    // Builds all the text styles at once, so no style getter returns null on a constructed theme.
    explicit NorviTheme(QObject *parent = nullptr);

    // The factory the QML engine calls for a QML_SINGLETON type; both arguments go unused.
    static NorviTheme *create(QQmlEngine *, QJSEngine *);

    // The accent colour of a tone: neutral, wine, ok, warning or danger. neutral is the light
    // text colour at full strength; badges and notices dim it themselves.
    Q_INVOKABLE QColor toneColor(const QString &tone) const;

    // The style getters hand out pointers that the theme keeps owning; they are valid only as long
    // as the theme lives.
    TextStyle *toolTipText() const { return m_toolTipText; }
    TextStyle *floatingText() const { return m_floatingText; }
    TextStyle *input() const { return m_input; }
    TextStyle *pageTitle() const { return m_pageTitle; }
    TextStyle *sectionTitle() const { return m_sectionTitle; }
    TextStyle *lead() const { return m_lead; }
    TextStyle *body() const { return m_body; }
    TextStyle *bodySecondary() const { return m_bodySecondary; }
    TextStyle *bodyStrong() const { return m_bodyStrong; }
    TextStyle *caption() const { return m_caption; }
    TextStyle *overline() const { return m_overline; }
    TextStyle *mono() const { return m_mono; }

    // C++ needs these getters because a MEMBER property creates no accessor of its own.
    QColor primary() const { return m_primary; }
    QColor surface() const { return m_surface; }
    QColor text() const { return m_text; }
    // The font of the body style, so default text matches the type scale.
    QFont applicationFont() const;

private:
    // Builds one style in m_fontFamily, with letterSpacing in pixels and lineHeightFactor as a
    // multiple of size. The result is a child of this theme, so nobody deletes it by hand.
    TextStyle *style(qreal size, QFont::Weight weight, qreal letterSpacing, qreal lineHeightFactor,
                     QColor color);

    // Also fills checked boxes and selected radio buttons, through checkFill and radioOn. Braces
    // around a plain number use QColor's QRgb constructor, which ignores the alpha byte and gives
    // an opaque colour; translucent values have to go through QColor::fromRgba().
    QColor m_primary{0xFFC21E4A};
    QColor m_onPrimary{0xFFFFFFFF};
    // Also the border of a focused text input, through inputFocusBorder.
    QColor m_secondary{0xFFE0587E};
    QColor m_error{0xFFFF4D6D};
    QColor m_surface{0xFF0A0004};
    // The colour of most text styles and the one toneColor() returns for neutral, so a change here
    // reaches both.
    QColor m_text{0xFFF5E6EA};
    // The text colour at 60 % opacity (0x99 is 153 of 255). The RGB part is written out again, so
    // a new m_text has to be repeated here and in the other translucent variants.
    QColor m_textSecondary{QColor::fromRgba(0x99F5E6EA)};
    // The text colour at 55 %. Captions, overlines and radio buttons that are off share it.
    QColor m_muted{QColor::fromRgba(0x8CF5E6EA)};
    // White at about 12 %. Tool tips, floating surfaces and text inputs take their borders from
    // this same member.
    QColor m_outline{QColor::fromRgba(0x1FFFFFFF)};
    // White at about 6 %, half as strong as the outline; hover has the same value but its own
    // member.
    QColor m_divider{QColor::fromRgba(0x0FFFFFFF)};
    QColor m_hover{QColor::fromRgba(0x0FFFFFFF)};
    QColor m_white{0xFFFFFFFF};
    // White at about 5 %, so whatever lies behind the fill shows through.
    QColor m_faintFill{QColor::fromRgba(0x0DFFFFFF)};
    QColor m_faintBorder{QColor::fromRgba(0x14FFFFFF)};
    int m_iconSize = 20;

    // Equal to m_primary but stored separately: a new primary colour does not move the start of
    // the brand gradient colours.
    QColor m_brandStart{0xFFC21E4A};
    QColor m_brandEnd{0xFF6B0A22};
    // This and the next three are what toneColor() returns for the tones of the same names. The
    // value repeats m_secondary without being tied to it.
    QColor m_wine{0xFFE0587E};
    QColor m_ok{0xFF4ADE80};
    QColor m_warning{0xFFF5B85B};
    // Same value as m_error, kept apart so that the tone and the error colour can differ.
    QColor m_danger{0xFFFF4D6D};
    QColor m_dangerLabel{0xFFFFB3C0};

    QColor m_cursor{0xFFE0587E};
    // The primary colour at one third opacity (0x55 is 85 of 255), which keeps selected text
    // readable through it.
    QColor m_selection{QColor::fromRgba(0x55C21E4A)};
    QColor m_progress{0xFFC21E4A};
    QColor m_progressTrack{QColor::fromRgba(0x14FFFFFF)};
    int m_toolTipRadius = 10;
    int m_toolTipDelay = 400;
    int m_scrollBarThickness = 6;
    int m_scrollBarRadius = 8;
    // The text colour at 20 %.
    QColor m_scrollBarThumb{QColor::fromRgba(0x33F5E6EA)};
    // The text colour at 35 %, used while a box shows its border; the fill comes from m_primary.
    QColor m_checkBorder{QColor::fromRgba(0x59F5E6EA)};
    qreal m_checkBorderWidth = 1.4;
    int m_checkRadius = 5;

    // At 95 % this is nearly opaque. Tool tips, snack bars and menus all read it, so they change
    // together.
    QColor m_floatingFill{QColor::fromRgba(0xF21A0008)};
    int m_floatingRadius = 14;

    // Same value as m_faintFill, in a member of its own so that inputs can be tuned alone.
    QColor m_inputFill{QColor::fromRgba(0x0DFFFFFF)};
    qreal m_inputFocusBorderWidth = 1.2;
    int m_inputPaddingH = 14;
    int m_inputPaddingV = 12;
    int m_inputRadius = 12;
    // The text colour at 35 %, weaker than m_muted, so a hint is not mistaken for typed text.
    QColor m_hintColor{QColor::fromRgba(0x59F5E6EA)};

    // At 45 % the tint leaves more than half of the backdrop visible.
    QColor m_glassTint{QColor::fromRgba(0x731E050F)};
    QColor m_glassBorder{QColor::fromRgba(0x14FFFFFF)};
    QColor m_glassHighlight{QColor::fromRgba(0x0AFFFFFF)};
    // The same RGB as m_floatingFill but at 85 %, so a dialog lets a little more through than a
    // menu does.
    QColor m_dialogTint{QColor::fromRgba(0xD91A0008)};
    // Black at 60 %.
    QColor m_barrier{QColor::fromRgba(0x99000000)};

    int m_fast = 150;
    int m_toggleDuration = 180;
    int m_dialogDuration = 180;
    int m_themeDuration = 200;
    int m_crossFade = 220;

    // Must be a family the font database knows, and style() reads it during construction. The text
    // styles other than m_mono use it.
    QString m_fontFamily = QStringLiteral("Inter");
    // These pointers start as null and are set once in the constructor; the QObject parent link
    // deletes the styles with the theme.
    TextStyle *m_toolTipText = nullptr;
    TextStyle *m_floatingText = nullptr;
    TextStyle *m_input = nullptr;
    TextStyle *m_pageTitle = nullptr;
    TextStyle *m_sectionTitle = nullptr;
    TextStyle *m_lead = nullptr;
    TextStyle *m_body = nullptr;
    TextStyle *m_bodySecondary = nullptr;
    TextStyle *m_bodyStrong = nullptr;
    TextStyle *m_caption = nullptr;
    TextStyle *m_overline = nullptr;
    // Built without style(), because it needs a fractional size and a fallback family.
    TextStyle *m_mono = nullptr;
};

// A fresh theme; the caller owns it.
NorviTheme *buildNorviTheme(QObject *parent = nullptr);

} // namespace norvi
