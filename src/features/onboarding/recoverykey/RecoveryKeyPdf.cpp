/*
 * Draws the printable key sheet from top to bottom on one PDF page held in memory.
 * renderRecoveryKeyPdf picks the fonts and the language's texts first, then opens a writer over a
 * byte array and hands its painter to Sheet, which turns point sizes into device dots. Sheet keeps
 * the running y, but its drawing methods do not move it: after each element the renderer adds the
 * height and the gap. The bytes are complete only once the painter has ended, and a failed check
 * throws instead of returning them.
 */
#include "RecoveryKeyPdf.h"

#include "l10n/NFormat.h"
#include "theme/BundledFonts.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>

#include <stdexcept>

namespace norvi {

namespace {

// The writer works at its usual 1200 dots per inch; the layout is given in points.
constexpr int kResolution = 1200;
constexpr qreal kMargin = 56;

qreal dots(qreal points)
{
    // Fractions of a dot are kept: dots(3) is 50, dots(1.4) about 23.3.
    return points * kResolution / 72.0;
}

const QColor kInk(0x1A, 0x00, 0x08);
const QColor kGrey(0x5A, 0x4A, 0x50);
const QColor kBrand(0xC2, 0x1E, 0x4A);

constexpr qreal kMarkSpacing = 2.2;
constexpr qreal kKeySpacing = 3;

// Registers one of our font files once and returns its family. The files are the program's own,
// so a different Inter or JetBrains Mono installed on the system cannot change the sheet.
QString registerSheetFont(const QString &file)
{
    const QByteArray font = bundledFontData(file);
    if (font.isEmpty()) {
        throw std::runtime_error("the sheet's font file is missing");
    }
    const int id = QFontDatabase::addApplicationFontFromData(font);
    // A negative id means Qt could not load the data; it ends in the same empty list as a font
    // without families, so one check covers both.
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        throw std::runtime_error("the sheet's font could not be loaded");
    }
    return families.first();
}

struct SheetFamilies
{
    QString text;
    // The key, as on screen: fixed width and a zero no O is taken for.
    QString code;
};

SheetFamilies sheetFamilies()
{
    static SheetFamilies families;
    if (families.text.isEmpty()) {
        const QString regular = registerSheetFont(QStringLiteral("Inter-Regular.otf"));
        const QString semibold = registerSheetFont(QStringLiteral("Inter-SemiBold.otf"));
        // Sheet picks regular or semibold by weight within one family name, so both files must
        // register under the same one.
        if (regular != semibold) {
            throw std::runtime_error("the sheet's fonts are not of one family");
        }
        families.code = registerSheetFont(QStringLiteral("JetBrainsMono-SemiBold.ttf"));
        // Set last, because a filled text marks the whole set as loaded: when an earlier step
        // throws, it stays empty and the next call tries again.
        families.text = regular;
    }
    return families;
}

// One language's words for the sheet, filled by position in textsFor(), so the order of the fields
// matters.
struct Texts
{
    QString title;
    QString subtitle;
    // Ends with its own colon and space, unlike issued, to which the renderer adds them.
    QString signinName;
    QString issued;
    QString heading;
    QStringList items;
    QString documentTitle;
};

Texts textsFor(bool english)
{
    if (english) {
        return {
            QStringLiteral("Recovery key"),
            QStringLiteral("Lets you regain access to the account if all devices are lost."),
            QStringLiteral("Sign-in name: "),
            QStringLiteral("Issued"),
            QStringLiteral("How to use it"),
            {
                QStringLiteral(
                    "Keep this sheet in a safe place: a safe or a folder with important documents."),
                QStringLiteral("The key lets you sign in without any device or password. Never show it to "
                               "anyone or send it in a messenger."),
                QStringLiteral(
                    "To regain access, in the Norvi ID app choose “I already have a Norvi ID”, then "
                    "“Recover access”, and enter your sign-in name and the key."),
                QStringLiteral("After use the key is replaced with a new one and the old one stops working. "
                               "Save the new key the same way."),
                QStringLiteral(
                    "If the sheet is lost, issue a new key in the app: Protection, then Recovery key."),
            },
            QStringLiteral("Norvi ID recovery key"),
        };
    }
    return {
        QStringLiteral("Ключ восстановления"),
        QStringLiteral("Позволяет вернуть доступ к аккаунту, если потеряны все устройства."),
        QStringLiteral("Имя для входа: "),
        QStringLiteral("Выдан"),
        QStringLiteral("Как пользоваться"),
        {
            QStringLiteral("Храните лист в надёжном месте: в сейфе или в папке с важными документами."),
            QStringLiteral("Ключ позволяет войти в аккаунт без устройств и пароля. Никому его не показывайте "
                           "и не отправляйте в мессенджерах."),
            QStringLiteral(
                "Чтобы вернуть доступ, в приложении Norvi ID выберите «У меня есть Norvi ID», затем "
                "«Восстановить доступ» и введите имя для входа и ключ."),
            QStringLiteral("После использования ключ заменяется новым — старый перестаёт действовать. Новый "
                           "ключ сохраните так же."),
            QStringLiteral("Если лист потерян, выпустите новый ключ в приложении: Защита, затем Ключ "
                           "восстановления."),
        },
        QStringLiteral("Ключ восстановления Norvi ID"),
    };
}

// Draws the sheet from the top down; y is the top of the next element, in dots.
class Sheet
{
public:
    Sheet(QPainter &painter, QPaintDevice *device, SheetFamilies families, qreal width)
        : m_painter(painter)
        , m_device(device)
        , m_families(std::move(families))
        , m_width(width)
    {}

    QFont font(qreal size, bool semibold) const { return make(m_families.text, size, semibold); }
    QFont codeFont(qreal size, bool semibold) const { return make(m_families.code, size, semibold); }

    static QFont make(const QString &family, qreal size, bool semibold)
    {
        QFont f(family);
        f.setPointSizeF(size);
        f.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    }

    // Measured against the PDF device: at screen resolution the metrics would be far too small
    // next to positions in dots.
    QFontMetricsF metrics(const QFont &f) const { return QFontMetricsF(f, m_device); }

    // Letter-spaced text is set a character at a time: QFont's letter spacing is scaled once more
    // by the PDF engine and would come out many times too wide. The width is from the first
    // character's start to the last one's end, without spacing after it.
    qreal spacedWidth(const QFont &f, const QString &text, qreal spacing) const
    {
        qreal width = 0;
        for (const QChar c : text) {
            width += metrics(f).horizontalAdvance(c) + dots(spacing);
        }
        // Four characters add four spacings, 50 dots each at 3 points; taking one off leaves the
        // three between them. An empty text has none to take off, hence the 0.
        return text.isEmpty() ? 0 : width - dots(spacing);
    }

    // Returns the advance after the text, trailing spacing included.
    qreal spacedText(qreal x, qreal top, const QFont &f, const QColor &color, const QString &text,
                     qreal spacing)
    {
        qreal advance = 0;
        for (const QChar c : text) {
            advance += this->text(x + advance, top, f, color, QString(c)) + dots(spacing);
        }
        return advance;
    }

    void gap(qreal points) { m_y += dots(points); }
    qreal y() const { return m_y; }
    void setY(qreal y) { m_y = y; }
    qreal width() const { return m_width; }

    // Draws a one-line text with its line box's top at top; returns the advance after it.
    qreal text(qreal x, qreal top, const QFont &f, const QColor &color, const QString &text)
    {
        m_painter.setFont(f);
        m_painter.setPen(color);
        // drawText() places the baseline, so the ascent is added to bring the line box's top to
        // top.
        m_painter.drawText(QPointF(x, top + metrics(f).ascent()), text);
        return metrics(f).horizontalAdvance(text);
    }

    qreal lineHeight(const QFont &f) const { return metrics(f).ascent() + metrics(f).descent(); }

    // A paragraph wrapped to width, lines spacing points apart; returns its height.
    qreal paragraph(qreal x, qreal top, qreal width, const QFont &f, const QColor &color, const QString &text,
                    qreal spacing = 0)
    {
        QTextLayout layout(text, f, m_device);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        qreal y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(false);
            // Setting the width is what lays the line out; its ascent and descent are known only
            // after this.
            line.setLineWidth(width);
            // Spacing goes between lines only: a two-line item at 3 points is two line heights
            // plus 50 dots.
            if (y > 0) {
                y += dots(spacing);
            }
            line.setPosition(QPointF(0, y));
            y += line.ascent() + line.descent();
        }
        layout.endLayout();
        m_painter.setPen(color);
        layout.draw(&m_painter, QPointF(x, top));
        return y;
    }

    void roundedBox(const QRectF &rect, qreal radius, qreal border, const QColor &color)
    {
        QPen pen(color);
        pen.setWidthF(dots(border));
        m_painter.setPen(pen);
        // No fill, since the box is drawn over a key that is already on the page.
        m_painter.setBrush(Qt::NoBrush);
        // The border is drawn on the rectangle's edge; inset by half its width so it stays inside.
        const qreal half = dots(border) / 2;
        m_painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), dots(radius), dots(radius));
    }

private:
    QPainter &m_painter;
    QPaintDevice *m_device;
    SheetFamilies m_families;
    qreal m_width;
    // In dots from the top of the area inside the margins; moved only by gap() and setY().
    qreal m_y = 0;
};

// Groups spread across the width: the first at the left edge, the last at the right edge.
void keyRow(Sheet &sheet, qreal left, qreal width, qreal top, const QFont &f, const QStringList &groups)
{
    if (groups.isEmpty()) {
        return;
    }
    qreal total = 0;
    for (const QString &g : groups) {
        total += sheet.spacedWidth(f, g, kKeySpacing);
    }
    // In a row 100 wide, three groups of 20 leave 40 for two gaps, so they start at 0, 40 and 80
    // and the last ends at 100. A lone group has no gap to share out and stays at the left.
    const qreal gap = groups.size() > 1 ? (width - total) / (groups.size() - 1) : 0;
    qreal x = left;
    for (const QString &g : groups) {
        sheet.spacedText(x, top, f, kInk, g, kKeySpacing);
        // Moves on by spacedWidth(), not by the advance spacedText() returns, whose trailing
        // spacing would push the last group past the right edge.
        x += sheet.spacedWidth(f, g, kKeySpacing) + gap;
    }
}

} // namespace

QString recoveryKeyIssueDate(const QDateTime &now)
{
    // Local time comes first because it can change the day: 22:30 UTC on 31 December is already
    // 01.01 of the next year at UTC+3.
    return now.toLocalTime().date().toString(QStringLiteral("dd.MM.yyyy"));
}

QByteArray renderRecoveryKeyPdf(bool english, const std::optional<QString> &handle, const QString &key,
                                const QDateTime &now)
{
    const SheetFamilies families = sheetFamilies();
    const Texts texts = textsFor(english);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kResolution);
    writer.setTitle(texts.documentTitle);
    writer.setCreator(QStringLiteral("Norvi ID"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Point));

    // Declared after the writer and the buffer, so when something below throws it is destroyed,
    // and with that ended, before they go.
    QPainter painter;
    if (!painter.begin(&writer)) {
        throw std::runtime_error("the PDF writer could not start");
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The width inside the margins, about 595 - 112 = 483 points or some 8050 dots. The painter's
    // origin is the corner of that same area, so x and y below start at 0 and do not add the
    // margins again.
    const qreal width = writer.pageLayout().paintRectPixels(kResolution).width();
    Sheet sheet(painter, &writer, families, width);

    // Wordmark.
    const QFont markBold = sheet.font(16, true);
    const QFont markRegular = sheet.font(16, false);
    // The returned advance includes the spacing after the last letter, so the regular part follows
    // at the same letter gap.
    const qreal markAdvance =
        sheet.spacedText(0, sheet.y(), markBold, kInk, QStringLiteral("NORVI"), kMarkSpacing);
    sheet.spacedText(markAdvance, sheet.y(), markRegular, kInk, QStringLiteral(" ID"), kMarkSpacing);
    sheet.setY(sheet.y() + std::max(sheet.lineHeight(markBold), sheet.lineHeight(markRegular)));
    sheet.gap(28);

    // Title and subtitle.
    const QFont title = sheet.font(26, true);
    sheet.text(0, sheet.y(), title, kInk, texts.title);
    sheet.setY(sheet.y() + sheet.lineHeight(title));
    sheet.gap(8);
    const QFont body = sheet.font(12, false);
    sheet.setY(sheet.y() + sheet.paragraph(0, sheet.y(), width, body, kGrey, texts.subtitle));
    sheet.gap(24);

    // The key box: three groups in the first row, the rest in the second.
    const QStringList groups = NFormat::keyGroups(key);
    // mid() past the end gives an empty list: six groups make rows of three and three, while three
    // or fewer leave the second row empty and it is skipped below.
    const QStringList rows[] = {groups.mid(0, 3), groups.mid(3)};
    const QFont keyFont = sheet.codeFont(28, true);
    const qreal keyLine = sheet.lineHeight(keyFont);
    const qreal boxTop = sheet.y();
    qreal rowTop = boxTop + dots(22);
    bool firstRow = true;
    for (const QStringList &row : rows) {
        if (row.isEmpty()) {
            continue;
        }
        if (!firstRow) {
            rowTop += dots(14);
        }
        keyRow(sheet, dots(24), width - dots(48), rowTop, keyFont, row);
        rowTop += keyLine;
        firstRow = false;
    }
    // Two rows make a box of 22 + line + 14 + line + 22, that is 58 points and two key lines; the
    // frame waits until the rows have settled this height.
    const qreal boxBottom = rowTop + dots(22);
    sheet.roundedBox(QRectF(0, boxTop, width, boxBottom - boxTop), 12, 1.4, kBrand);
    sheet.setY(boxBottom);
    sheet.gap(18);

    // Sign-in name at the left, date of issue at the right.
    const QFont strong = sheet.font(12, true);
    const qreal labelAdvance = sheet.text(0, sheet.y(), body, kGrey, texts.signinName);
    // A missing and an empty name both print as a dash, so the label does not stand alone.
    const QString shownHandle = handle && !handle->isEmpty() ? *handle : QStringLiteral("—");
    sheet.text(labelAdvance, sheet.y(), strong, kInk, shownHandle);
    const QString issued = texts.issued + QStringLiteral(": ") + recoveryKeyIssueDate(now);
    sheet.text(width - sheet.metrics(body).horizontalAdvance(issued), sheet.y(), body, kGrey, issued);
    sheet.setY(sheet.y() + std::max(sheet.lineHeight(body), sheet.lineHeight(strong)));
    sheet.gap(28);

    // How to use it.
    const QFont heading = sheet.font(14, true);
    sheet.text(0, sheet.y(), heading, kInk, texts.heading);
    sheet.setY(sheet.y() + sheet.lineHeight(heading));
    sheet.gap(10);
    for (int i = 0; i < texts.items.size(); ++i) {
        sheet.text(0, sheet.y(), strong, kBrand, QString::number(i + 1) + u'.');
        // The text wraps in a column 20 points in, so its further lines align under the first and
        // not under the number.
        const qreal height =
            sheet.paragraph(dots(20), sheet.y(), width - dots(20), body, kInk, texts.items[i], 3);
        sheet.setY(sheet.y() + height);
        sheet.gap(8);
    }

    // Ending the painter writes the closing parts of the PDF into the buffer, so bytes is checked
    // and returned only after this.
    if (!painter.end()) {
        throw std::runtime_error("the PDF document could not be finished");
    }
    buffer.close();
    if (bytes.isEmpty()) {
        throw std::runtime_error("the PDF document is empty");
    }
    return bytes;
}

// The coroutine owns copies of its arguments. With no co_await inside, the whole sheet is made on
// the calling thread before the call returns, so a caller that wants a repaint first has to yield
// beforehand. An exception is kept in the task and rethrown where it is awaited.
QCoro::Task<QByteArray> buildRecoveryKeyPdf(bool english, std::optional<QString> handle, QString key,
                                            QDateTime now)
{
    co_return renderRecoveryKeyPdf(english, handle, key, now);
}

} // namespace norvi
