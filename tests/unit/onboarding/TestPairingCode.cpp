/*
 * Checks how a pairing code gets from raw text into the entry field. The first tables cover
 * normalising and parsing as plain functions from text to text. The formatter test then replays a
 * series of edits, handing each result to the next call as the old value, because the outcome can
 * depend on what the field held before. The last test pastes through the view model with a fixed
 * clipboard and a counting claimer, and watches the text, the change signal, the phase and the
 * claims.
 */
#include "kit/ClipboardReader.h"
#include "pairing/PairingCode.h"
#include "pairing/PairingViewModel.h"
#include "system/AppSettings.h"

#include <QSignalSpy>
#include <QTest>

using namespace norvi;

namespace {

class FixedClipboard final : public ClipboardReader
{
public:
    QString content;
    // Returned untouched, so the spaces around a copied code are left for the code under test to
    // remove.
    QString text() const override { return content; }
};

} // namespace

// The pairing code's text rules: normalising what is typed, finding the code in what is pasted,
// and the field's formatter as the user types, deletes and pastes.
class TestPairingCode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("lower case raised") << "abcd2345"
                                           << "ABCD2345";
        QTest::newRow("look-alikes become digits") << "oOiIlL"
                                                   << "001111";
        // Upper-casing comes first, so lower-case look-alikes are mapped too.
        QTest::newRow("lower-case look-alikes") << "oil"
                                                << "011";
        // U has no digit to map to and is kept here; parsing is what refuses a code that contains
        // it.
        QTest::newRow("U stays") << "UUUU"
                                 << "UUUU";
        QTest::newRow("hyphen and spaces dropped") << " ab cd-ef gh "
                                                   << "ABCDEFGH";
        QTest::newRow("cut at eight") << "ABCDEFGHJK"
                                      << "ABCDEFGH";
        // Cutting the raw text at eight would leave "A-B-C-D-" and so only ABCD. Separators must
        // go first; then the ninth letter, J, is cut.
        QTest::newRow("cut counts code characters only") << "A-B-C-D-E-F-G-H-J"
                                                         << "ABCDEFGH";
        // Letters and digits of other scripts are not code characters.
        QTest::newRow("Cyrillic look-alikes dropped") << "АВС"
                                                      << "";
        QTest::newRow("full-width letters dropped") << "ＡＢ12"
                                                    << "12";
        // QChar::isDigit accepts these digits too, so a test for code characters cannot rest on
        // it.
        QTest::newRow("Arabic-Indic digits dropped") << "١٢٣4"
                                                     << "4";
        // Upper case first: the dotless i becomes I, then 1.
        QTest::newRow("dotless i") << "ı"
                                   << "1";
        QTest::newRow("empty") << ""
                               << "";
    }
    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QCOMPARE(normalizePairingCode(text), normalized);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("code"); // empty: nothing found
        QTest::newRow("bare code") << "ABCD2345"
                                   << "ABCD2345";
        QTest::newRow("spaces, lower case, hyphen") << "  abcd-2345 \n"
                                                    << "ABCD2345";
        // O becomes 0 and L becomes 1, so O1L5 reads as 0115.
        QTest::newRow("look-alikes") << "ABCD-O1L5"
                                     << "ABCD0115";
        QTest::newRow("app link") << "norviid://pair?code=abcd-2345"
                                  << "ABCD2345";
        // The escape must be decoded before normalising. Otherwise the 2D of %2D would count as
        // code characters and the result would be ABCD2D23.
        QTest::newRow("app link, escaped hyphen") << "norviid://pair?code=ABCD%2D2345"
                                                  << "ABCD2345";
        QTest::newRow("app link, other parameters") << "norviid://pair?x=1&code=ABCD2345&y=2"
                                                    << "ABCD2345";
        QTest::newRow("app link, upper-case scheme and host") << "NORVIID://PAIR?code=ABCD2345"
                                                              << "ABCD2345";
        // The parameter holds a good code, but only the pair host may deliver one.
        QTest::newRow("app link to another host") << "norviid://recover?code=ABCD2345"
                                                  << "";
        QTest::newRow("app link without code") << "norviid://pair?c=ABCD2345"
                                               << "";
        // Without the two slashes, pair is the path of the URL and its host is empty.
        QTest::newRow("app link without host") << "norviid:pair?code=ABCD2345"
                                               << "";
        QTest::newRow("web link with code") << "https://id.example/add?code=ABCD-2345"
                                            << "ABCD2345";
        // In a link only the code parameter counts; a code in the path is not picked up.
        QTest::newRow("web link without code") << "https://id.example/ABCD2345"
                                               << "";
        // Eight characters remain after normalising, so the length alone is not enough: each must
        // also belong to the code alphabet.
        QTest::newRow("code with U") << "ABCD-U345"
                                     << "";
        QTest::newRow("seven characters") << "ABCD-234"
                                          << "";
        QTest::newRow("nine characters: the first eight") << "ABCD23456"
                                                          << "ABCD2345";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("white space") << " \t\n"
                                     << "";
        QTest::newRow("punctuation only") << "?!.,;--"
                                          << "";
        // Normalising alone would cut this to eight letters A, a well-formed code. Long text has
        // to be refused as a whole, although nine characters above still give their first eight.
        QTest::newRow("a document") << QString(5000, u'A') << "";
    }
    void parse()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, code);
        const std::optional<QString> found = parsePairingCode(pasted);
        // Nothing found becomes the empty string that the table uses for it.
        QCOMPARE(found.value_or(QString()), code);
    }

    // Each step is an edit of the field as the user makes it: the text after the edit and the
    // caret; the formatter gives the text the field keeps.
    void formatterSteps_data()
    {
        QTest::addColumn<QStringList>("edits");
        // Must have as many entries as edits, since the two lists are read by the same index.
        QTest::addColumn<QStringList>("shown");
        // The hyphen appears with the fifth character, not after the fourth: ABCD stays as it is
        // and ABCDe becomes ABCD-E.
        QTest::newRow("typing eight characters")
            << QStringList{"a", "AB", "ABC", "ABCD", "ABCDe", "ABCD-Ef", "ABCD-EFg", "ABCD-EFGh"}
            << QStringList{"A", "AB", "ABC", "ABCD", "ABCD-E", "ABCD-EF", "ABCD-EFG", "ABCD-EFGH"};
        QTest::newRow("look-alikes typed") << QStringList{"i", "1l", "11o"} << QStringList{"1", "11", "110"};
        QTest::newRow("hyphen and space typed") << QStringList{"AB-", "AB "} << QStringList{"AB", "AB"};
        // In the last edit an X lands inside a full code. Normalising and cutting would give
        // ABXC-DEFG and lose the H, so the old value is kept instead.
        QTest::newRow("ninth character ignored") << QStringList{"ABCD-EFGH", "ABCD-EFGHJ", "ABXCD-EFGH"}
                                                 << QStringList{"ABCD-EFGH", "ABCD-EFGH", "ABCD-EFGH"};
        // Deleting the E leaves "ABCD-", and the loose hyphen goes with it. If it were put back
        // after four characters, the next backspace would only remove the hyphen again and never
        // reach the D.
        QTest::newRow("deleting back over the hyphen")
            << QStringList{"ABCD-E", "ABCD-", "ABC"} << QStringList{"ABCD-E", "ABCD", "ABC"};
        // The field was empty, so there is no full code to protect and the first eight characters
        // are taken.
        QTest::newRow("nine characters pasted into an empty field")
            << QStringList{"abcd23456"} << QStringList{"ABCD-2345"};
        QTest::newRow("link pasted") << QStringList{"AB", "norviid://pair?code=wxyz-2345"}
                                     << QStringList{"AB", "WXYZ-2345"};
        // The link lands behind the AB already there. It yields no code, and the field must return
        // to AB rather than fill up with the link's letters.
        QTest::newRow("link to another host pasted")
            << QStringList{"AB", "ABnorviid://recover?code=WXYZ2345"} << QStringList{"AB", "AB"};
    }
    void formatterSteps()
    {
        QFETCH(QStringList, edits);
        QFETCH(QStringList, shown);
        const InputFormatter format = pairingFormatter();
        EditingValue value;
        for (int i = 0; i < edits.size(); ++i) {
            // The caret is at the end with nothing selected, even for the edit that puts a
            // character in the middle.
            const EditingValue edited{edits[i], int(edits[i].size()), int(edits[i].size())};
            // The result becomes the old value of the next edit, as in a real field.
            value = format(value, edited);
            QCOMPARE(value.text, shown[i]);
            QCOMPARE(value.selectionStart, int(value.text.size()));
            QCOMPARE(value.selectionEnd, int(value.text.size()));
        }
    }

    // Paste fills the field only with a code, never submits, and clears an earlier error.
    void pasteFromClipboard_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("field");
        QTest::newRow("code") << " abcd-2345 "
                              << "ABCD-2345";
        QTest::newRow("link") << "norviid://pair?code=ABCD2345"
                              << "ABCD-2345";
        // The expected text is what the field held before, so a failed paste must not clear it.
        QTest::newRow("no code") << "hello"
                                 << "WX";
        QTest::newRow("empty") << ""
                               << "WX";
    }
    void pasteFromClipboard()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, field);
        // The clipboard and the counter are declared before the model, which is given a pointer to
        // one and a reference to the other, so both outlive it.
        FixedClipboard board;
        board.content = clipboard;
        int claims = 0;
        PairingViewModel model;
        model.setClipboard(&board);
        // It finishes at once and only counts. The count must stay at 0, because pasting a full
        // code still leaves submitting to the user.
        model.setClaimer([&claims](QString) -> QCoro::Task<> {
            ++claims;
            co_return;
        });
        model.setCodeText(QStringLiteral("WX"));
        // Created after the field is set to WX, so it records only the signals of the paste.
        QSignalSpy changed(&model, &PairingViewModel::changed);

        model.paste();
        QCOMPARE(model.codeText(), field);
        // Both directions are checked: a paste that fills the field must signal, and one that
        // leaves WX must stay silent.
        QCOMPARE(changed.isEmpty(), field == QLatin1String("WX"));
        QCOMPARE(model.phase(), PairingViewModel::Phase::Entering);
        QCOMPARE(claims, 0);
    }
};

// The clipboard is reached through an interface, so no QGuiApplication is needed, which Qt's own
// clipboard would require.
QTEST_GUILESS_MAIN(TestPairingCode)
#include "TestPairingCode.moc"
