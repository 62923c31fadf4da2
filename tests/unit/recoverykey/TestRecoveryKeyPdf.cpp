/*
 * Renders recovery key sheets, writes each PDF to a temporary file and checks what command line
 * tools read back from it. PdfFile runs the tools and turns pdftotext's word boxes into sorted
 * lines; readSheet splits those lines into wordmark, key rows and running text, which the text,
 * date and layout tests compare with what they expect. Page data and fonts are checked on raw
 * pdfinfo and pdffonts output instead. No test depends on another, since each builds its own PDF
 * from constants or its data row.
 */
#include "recoverykey/RecoveryKeyPdf.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace norvi;

namespace {

// Six groups joined by dashes. keyBoxRows splits at the dashes to get the expected words, so a
// replacement must keep six groups.
const QString kKey = QStringLiteral("7K2Q-9XW4-MN3P-R8T5-VB6C-HJ0D");
// Built without a time zone, so it is local time. The single-digit day and month make the sheet
// show the padded form 05.03.2026.
const QDateTime kNow(QDate(2026, 3, 5), QTime(9, 7, 2));

// The sheet is checked with poppler's tools, the way a reader of the file sees it.
class PdfFile
{
public:
    // The bytes go to disk because the tools read a file, not memory. keepAs names the extra copy;
    // when it is empty, as in most tests, none is kept even if the environment variable is set.
    explicit PdfFile(const QByteArray &bytes, const QString &keepAs = QString())
    {
        m_path = m_dir.filePath(QStringLiteral("sheet.pdf"));
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
            file.close();
        }
        // For a look at the sheet: NORVI_SCREENSHOT_DIR=... keeps a copy.
        const QString keep = qEnvironmentVariable("NORVI_SCREENSHOT_DIR");
        if (!keep.isEmpty() && !keepAs.isEmpty()) {
            QDir().mkpath(keep);
            // QFile::copy refuses to overwrite, so a copy left by an earlier run has to go first
            // or the old sheet would stay in place.
            QFile::remove(QDir(keep).filePath(keepAs));
            QFile::copy(m_path, QDir(keep).filePath(keepAs));
        }
    }

    // Runs one tool on the sheet and returns its standard output decoded as UTF-8. The caller
    // passes only the options: the file path is appended after them, which is the order poppler's
    // tools expect. A tool that isn't installed aborts the whole test program through qFatal,
    // rather than failing one test.
    QString run(const QString &tool, QStringList arguments) const
    {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            qFatal("%s is missing: scripts/install-deps installs poppler-utils", qPrintable(tool));
        }
        QProcess process;
        arguments << m_path;
        if (tool == QLatin1String("pdftotext")) {
            // Without the dash as output name, pdftotext writes a text file beside the PDF and
            // prints nothing to standard output.
            arguments << QStringLiteral("-");
        }
        process.start(tool, arguments);
        // start() returns at once, so the output can be read only after this wait, which lasts 30
        // seconds at most.
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    struct Word
    {
        QString text;
        QRectF box; // points from the page's top left
    };
    // pdftotext's words in lines from the top, each line from the left. Letter-spaced text comes
    // out a letter per word.
    QList<QList<Word>> lines() const
    {
        const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox")});
        // The raw string needs its own delimiter, re, because the pattern contains a parenthesis
        // followed by a quote, which would end a plain raw string early. The captures are left,
        // top, right, bottom and text, in that order; the text is kept as it stands in the markup,
        // with entities undecoded.
        static const QRegularExpression re(QStringLiteral(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
        QList<Word> words;
        for (auto it = re.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
            const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
            words.append({m.captured(5), QRectF(topLeft, bottomRight)});
        }
        std::sort(words.begin(), words.end(), [](const Word &a, const Word &b) {
            return qAbs(a.box.top() - b.box.top()) > 1 ? a.box.top() < b.box.top()
                                                       : a.box.left() < b.box.left();
        });
        QList<QList<Word>> result;
        for (const Word &w : words) {
            // A word is compared with the first word of the line, not with the previous one, so
            // small offsets can't add up. With tops of 100.0, 100.6 and 101.2 the first two share
            // a line and the third starts a new one. A line is created only when a word is about
            // to go in, so no line is ever empty and readSheet may call first() on it.
            if (result.isEmpty() || qAbs(result.last().first().box.top() - w.box.top()) > 1) {
                result.append(QList<Word>());
            }
            result.last().append(w);
        }
        return result;
    }

private:
    // Removes the directory and the sheet when the PdfFile is destroyed, so m_path is valid only
    // as long as the object lives.
    QTemporaryDir m_dir;
    QString m_path;
};

using Line = QList<PdfFile::Word>;

// Letters closer than a quarter of the line's height belong to one word.
QList<PdfFile::Word> joinLetters(const Line &line)
{
    QList<PdfFile::Word> joined;
    for (const auto &w : line) {
        // For a height of 12 the limit is 3 points: a gap of 2 joins, a gap of 3 starts a new
        // word. Overlapping boxes give a negative gap and join too.
        if (!joined.isEmpty() && w.box.left() - joined.last().box.right() < w.box.height() / 4) {
            joined.last().text += w.text;
            // The box grows with the text, so the next gap is measured from the last letter
            // joined, and keyBoxRows gets the outer edges of a whole group.
            joined.last().box = joined.last().box.united(w.box);
        } else {
            joined.append(w);
        }
    }
    return joined;
}

// Puts one space between words whatever their real distance, so expected strings need no knowledge
// of the spacing on the page.
QString textOf(const Line &line)
{
    QStringList texts;
    for (const auto &w : line) {
        texts.append(w.text);
    }
    return texts.join(u' ');
}

// The sheet read back: the wordmark, the key rows and the rest as running text.
struct Sheet
{
    // Taken from the topmost line, with its spaced letters already joined.
    QString wordmark;
    // One entry per row from the top, with letters joined into groups and boxes kept for the
    // layout checks.
    QList<QList<PdfFile::Word>> keyRows;
    // Holds the title as well, but neither the wordmark nor the key.
    QString text;
};

Sheet readSheet(const PdfFile &pdf)
{
    Sheet sheet;
    const auto lines = pdf.lines();
    QStringList text;
    for (int i = 0; i < lines.size(); ++i) {
        if (i == 0) {
            sheet.wordmark = textOf(joinLetters(lines[i]));
        } else if (i > 1 && lines[i].first().box.height() > 25) {
            // Below the title (26 pt) only the key is this large.
            sheet.keyRows.append(joinLetters(lines[i]));
        } else {
            text.append(textOf(lines[i]));
        }
    }
    // Joining lines with a space undoes the wrapping, so a sentence is found wherever the page
    // breaks it.
    sheet.text = text.join(u' ');
    return sheet;
}

} // namespace

// Qt Test calls each private slot as a test; a slot ending in _data fills the table for its
// namesake, which then runs once per row. QVERIFY and QCOMPARE return from the slot on failure, so
// later lines may rely on earlier checks.
class TestRecoveryKeyPdf : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onePageOfA4WithTitle_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("title");
        QTest::newRow("English") << true << "Norvi ID recovery key";
        QTest::newRow("Russian") << false << "Ключ восстановления Norvi ID";
    }
    void onePageOfA4WithTitle()
    {
        QFETCH(bool, english);
        QFETCH(QString, title);
        const PdfFile pdf(renderRecoveryKeyPdf(english, QStringLiteral("anna.k"), kKey, kNow));
        // The encoding is set explicitly so that the Cyrillic title arrives as UTF-8, which run()
        // decodes.
        const QString info =
            pdf.run(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8")});
        // The newline right after the 1 keeps page counts such as 10 or 12 from matching.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\n"))), qPrintable(info));
        // Qt gives the media box in whole points.
        QVERIFY2(info.contains(QRegularExpression(
                     QStringLiteral("Page size:\\s+595(\\.28)? x 84(2|1\\.89) pts \\(A4\\)"))),
                 qPrintable(info));
        // The title goes into the pattern unescaped, so a data row must not hold regular
        // expression characters. The closing newline rejects a longer title.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+") + title + u'\n')),
                 qPrintable(info));
    }

    // Inter for the text, JetBrains Mono for the key: both the program's own, embedded.
    void fontsAreEmbedded()
    {
        const PdfFile pdf(renderRecoveryKeyPdf(false, QStringLiteral("anna.k"), kKey, kNow));
        // mid(2) drops the table's heading and the dashes under it.
        const QStringList lines =
            pdf.run(QStringLiteral("pdffonts"), {}).split(u'\n', Qt::SkipEmptyParts).mid(2);
        QStringList names;
        for (const QString &line : lines) {
            const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
            // name, type words..., encoding, emb, sub, uni, object, id
            QVERIFY2(columns.size() >= 7, qPrintable(line));
            // Counted from the end because the type may be one word or several. A row of name,
            // CID, TrueType, Identity-H, yes, yes, yes, 12, 0 has nine columns, and index 4 is
            // emb.
            QCOMPARE(columns.at(columns.size() - 5), QStringLiteral("yes"));
            // An embedded subset is listed with a tag and a plus before the font name; the part
            // after the last plus is the bare name, also when there is no tag.
            names.append(columns.first().section(u'+', -1));
        }
        names.sort();
        // The exact comparison fails on an additional or fallback font as well as on a missing
        // one. Sorting makes the order in the PDF irrelevant.
        QCOMPARE(names, QStringList({QStringLiteral("Inter-Regular"), QStringLiteral("Inter-SemiBold"),
                                     QStringLiteral("JetBrainsMono-SemiBold")}));
    }

    void textsOfOneLanguage_data()
    {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("English")
            << true
            << QStringList{
                   "Recovery key",
                   "Lets you regain access to the account if all devices are lost.",
                   "Sign-in name: anna.k",
                   "Issued: 05.03.2026",
                   "How to use it",
                   "1. Keep this sheet in a safe place: a safe or a folder with important documents.",
                   "2. The key lets you sign in without any device or password. Never show it to "
                   "anyone or send it in a messenger.",
                   "3. To regain access, in the Norvi ID app choose “I already have a Norvi ID”, "
                   "then “Recover access”, and enter your sign-in name and the key.",
                   "4. After use the key is replaced with a new one and the old one stops working. "
                   "Save the new key the same way.",
                   "5. If the sheet is lost, issue a new key in the app: Protection, then Recovery key.",
               };
        QTest::newRow("Russian")
            << false
            << QStringList{
                   "Ключ восстановления",
                   "Позволяет вернуть доступ к аккаунту, если потеряны все устройства.",
                   "Имя для входа: anna.k",
                   "Выдан: 05.03.2026",
                   "Как пользоваться",
                   "1. Храните лист в надёжном месте: в сейфе или в папке с важными документами.",
                   "2. Ключ позволяет войти в аккаунт без устройств и пароля. Никому его не "
                   "показывайте и не отправляйте в мессенджерах.",
                   "3. Чтобы вернуть доступ, в приложении Norvi ID выберите «У меня есть Norvi ID», "
                   "затем «Восстановить доступ» и введите имя для входа и ключ.",
                   "4. После использования ключ заменяется новым — старый перестаёт действовать. "
                   "Новый ключ сохраните так же.",
                   "5. Если лист потерян, выпустите новый ключ в приложении: Защита, затем Ключ "
                   "восстановления.",
               };
    }
    void textsOfOneLanguage()
    {
        QFETCH(bool, english);
        QFETCH(QStringList, expected);
        // A separate file name per language keeps the second data row from replacing the first
        // one's copy.
        const PdfFile pdf(renderRecoveryKeyPdf(english, QStringLiteral("anna.k"), kKey, kNow),
                          english ? QStringLiteral("sheet-en.pdf") : QStringLiteral("sheet-ru.pdf"));
        const Sheet sheet = readSheet(pdf);
        QCOMPARE(sheet.wordmark, QStringLiteral("NORVI ID"));
        for (const QString &line : expected) {
            QVERIFY2(sheet.text.contains(line),
                     qPrintable(QStringLiteral("missing: ") + line + "\nin: " + sheet.text));
        }

        // Apart from the wordmark, the key, the product's name and the handle, nothing of the other
        // language may show.
        QString rest = sheet.text;
        // These Latin strings belong on the Russian sheet too, and the Latin pattern below would
        // trip over them.
        for (const QString &allowed : {QStringLiteral("Norvi ID"), QStringLiteral("anna.k")}) {
            rest.remove(allowed);
        }
        // The English sheet is searched for the Cyrillic block, the Russian one for basic Latin
        // letters. Digits and punctuation are in neither set, so both sheets may use them.
        const QRegularExpression other(english ? QStringLiteral("[\\x{0400}-\\x{04FF}]")
                                               : QStringLiteral("[A-Za-z]"));
        const auto match = other.match(rest);
        QVERIFY2(!match.hasMatch(),
                 qPrintable(QStringLiteral("stray text near: ") + rest.mid(match.capturedStart() - 20, 40)));
    }

    void withoutHandleShowsDashAndDate_data()
    {
        QTest::addColumn<std::optional<QString>>("handle");
        // No handle and an empty one are separate inputs that must give the same dash.
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString());
    }
    void withoutHandleShowsDashAndDate()
    {
        QFETCH(std::optional<QString>, handle);
        const PdfFile pdf(renderRecoveryKeyPdf(true, handle, kKey, kNow));
        const QString text = readSheet(pdf).text;
        // Both fields are matched as one string, which also proves that nothing stands between the
        // dash and the date.
        QVERIFY2(text.contains(QStringLiteral("Sign-in name: — Issued: 05.03.2026")), qPrintable(text));
    }

    void issueDateIsTheLocalDay_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("date");
        // The rows lie a second or so from midnight, where a mix-up of local time and UTC changes
        // the day in zones off UTC.
        QTest::newRow("just after midnight") << QDateTime(QDate(2026, 3, 5), QTime(0, 0, 1)) << "05.03.2026";
        QTest::newRow("just before midnight")
            << QDateTime(QDate(2026, 3, 4), QTime(23, 59, 59)) << "04.03.2026";
        QTest::newRow("two-digit day and month")
            << QDateTime(QDate(2026, 11, 23), QTime(12, 0)) << "23.11.2026";
    }
    void issueDateIsTheLocalDay()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, date);
        QCOMPARE(recoveryKeyIssueDate(now), date);
        // A moment given in UTC is still dated by the local calendar.
        QCOMPARE(recoveryKeyIssueDate(now.toUTC()), date);
        const PdfFile pdf(renderRecoveryKeyPdf(true, std::nullopt, kKey, now));
        QVERIFY(readSheet(pdf).text.contains(QStringLiteral("Issued: ") + date));
    }

    // Six groups: three per row, each row running from the box's left padding to its right one.
    void keyBoxRows()
    {
        const PdfFile pdf(renderRecoveryKeyPdf(true, QStringLiteral("anna.k"), kKey, kNow));
        const Sheet sheet = readSheet(pdf);
        // Guards the indexing of keyRows in the loop and after it.
        QCOMPARE(sheet.keyRows.size(), 2);
        const QStringList groups = kKey.split(u'-');
        // Gives 80 points for the left edge and 515.28 for the right one, measured on an A4 width
        // of 595.28.
        const qreal left = 56 + 24;
        const qreal right = 595.28 - 56 - 24;
        for (int row = 0; row < 2; ++row) {
            const auto &words = sheet.keyRows[row];
            // Row 0 takes groups 0 to 2 and row 1 groups 3 to 5. Since the groups are compared
            // with spaces between them, a printed dash would fail here. A match also means the row
            // has three words, which the indexing below needs.
            QCOMPARE(textOf(words), groups.mid(row * 3, 3).join(u' '));
            const QRectF &first = words[0].box;
            const QRectF &middle = words[1].box;
            const QRectF &last = words[2].box;
            QVERIFY2(qAbs(first.left() - left) < 2.5, qPrintable(QString::number(first.left())));
            QVERIFY2(qAbs(last.right() - right) < 2.5, qPrintable(QString::number(last.right())));
            // Evenly spread: the gaps on both sides of the middle group are equal.
            QVERIFY(qAbs((middle.left() - first.right()) - (last.left() - middle.right())) < 1);
        }
        // 14 apart: the rows' line boxes, not their ink, are spaced, so allow for the glyphs' bearings.
        const qreal between = sheet.keyRows[1][0].box.top() - sheet.keyRows[0][0].box.bottom();
        QVERIFY2(between > 5 && between < 20, qPrintable(QString::number(between)));
    }
};

// Supplies main() with a GUI application object, which Qt's font classes need. The moc output is
// included after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestRecoveryKeyPdf)
#include "TestRecoveryKeyPdf.moc"
