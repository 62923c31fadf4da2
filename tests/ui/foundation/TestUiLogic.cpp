/*
 * Checks the UI's calculations and lookups without drawing anything: layout thresholds, toast and
 * dialog sizes, avatar initials and colours, product and icon names, error sentences, and the
 * parameters of the ring and the mark. A slot ending in _data fills a table, and Qt Test runs the
 * slot of the same name once per row. Columns are fetched by name, so name and type must agree on
 * both sides. The language in AppSettings is shared by all tests, and those that compare sentences
 * set it first instead of relying on the order of the slots.
 */
#include "api/ApiException.h"
#include "api/FormatError.h"
#include "logic/Avatar.h"
#include "logic/ErrorText.h"
#include "logic/IconName.h"
#include "logic/NLayout.h"
#include "logic/NVessel.h"
#include "paint/NorviMarkPainter.h"
#include "paint/RingCanvas.h"
#include "system/AppSettings.h"

#include <QLoggingCategory>
#include <QTest>

#include <limits>

using namespace norvi;

class TestUiLogic : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The settings have no file in tests; switching the language is all they are used for.
        QLoggingCategory::setFilterRules(QStringLiteral("norvi.system.*.warning=false"));
    }

    // The lower bounds are inclusive: 720 is already a tablet and 1100 a desktop. The fractional
    // rows show that the width is not rounded first, since 719.5 would otherwise become 720 and
    // change class.
    void layoutThresholds_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QString>("layout");
        QTest::newRow("narrowest") << 0.0 << "phone";
        QTest::newRow("719") << 719.0 << "phone";
        QTest::newRow("719.5") << 719.5 << "phone";
        QTest::newRow("720") << 720.0 << "tablet";
        QTest::newRow("1099") << 1099.0 << "tablet";
        QTest::newRow("1099.9") << 1099.9 << "tablet";
        QTest::newRow("1100") << 1100.0 << "desktop";
        QTest::newRow("4000") << 4000.0 << "desktop";
    }
    void layoutThresholds()
    {
        QFETCH(qreal, width);
        QFETCH(QString, layout);
        // Comparing names instead of enum values covers layoutName() as well and makes a failure
        // readable.
        QCOMPARE(layoutName(layoutOf(width)), layout);
    }

    // The expected width is the window less 24, held between 200 and 520. A 400 window gives 376,
    // a 150 window gives 126 and is raised to 200, and a 2000 window gives 1976 and is cut to 520.
    // At 224 and 544 the subtraction lands exactly on a limit.
    void toastWidthClamps_data()
    {
        QTest::addColumn<qreal>("window");
        QTest::addColumn<qreal>("toast");
        QTest::newRow("150 px window: at least 200") << 150.0 << 200.0;
        QTest::newRow("224 px window: exactly 200") << 224.0 << 200.0;
        QTest::newRow("400 px window: window less 24") << 400.0 << 376.0;
        QTest::newRow("544 px window: exactly 520") << 544.0 << 520.0;
        QTest::newRow("2000 px window: at most 520") << 2000.0 << 520.0;
    }
    void toastWidthClamps()
    {
        QFETCH(qreal, window);
        QFETCH(qreal, toast);
        QCOMPARE(toastWidth(window), toast);
    }

    // The width is the smaller of the dialog's own maximum and the window less 32, but not below
    // zero: 400 gives 368, while 20 would give -12 and becomes 0. The height limit is 88 % of the
    // window, so 800 gives 704 and 100 gives 88.
    void dialogGeometry_data()
    {
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<qreal>("maxWidth");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("maxHeight");
        QTest::newRow("wide window keeps the dialog's width") << QSizeF(1100, 800) << 560.0 << 560.0 << 704.0;
        QTest::newRow("narrow window keeps 16 px each side") << QSizeF(400, 500) << 560.0 << 368.0 << 440.0;
        QTest::newRow("prompt width") << QSizeF(1100, 1000) << 440.0 << 440.0 << 880.0;
        QTest::newRow("window narrower than the margins") << QSizeF(20, 100) << 560.0 << 0.0 << 88.0;
    }
    void dialogGeometry()
    {
        QFETCH(QSizeF, window);
        QFETCH(qreal, maxWidth);
        QFETCH(qreal, width);
        QFETCH(qreal, maxHeight);
        // QCOMPARE is tolerant for floating point values, so the products need not be exact to the
        // last bit. Zero is the exception: that row passes only with a true 0.
        QCOMPARE(dialogWidth(window.width(), maxWidth), width);
        QCOMPARE(dialogMaxHeight(window.height()), maxHeight);
    }

    // One word gives its first two characters, several words give the first character of the first
    // two, and later words are ignored. The result is in upper case, and a name without any word
    // gives a question mark.
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("empty") << ""
                               << "?";
        QTest::newRow("blank") << " \t\n "
                               << "?";
        QTest::newRow("one word") << "anna"
                                  << "AN";
        QTest::newRow("one character") << "a"
                                       << "A";
        QTest::newRow("two words") << "anna maria"
                                   << "AM";
        QTest::newRow("three words") << "anna maria petrova"
                                     << "AM";
        QTest::newRow("blanks around and between") << "   anna \t   maria  "
                                                   << "AM";
        QTest::newRow("Cyrillic") << QString::fromUtf8("мария иванова") << QString::fromUtf8("МИ");
        // Split at ordinary blanks alone, this would be one word and give AN.
        QTest::newRow("non-breaking space separates") << QString::fromUtf8("anna\u00A0maria") << "AM";
        // A letter with a combining accent, and an emoji made of several code points, are one
        // character each.
        QTest::newRow("combining mark") << QString::fromUtf8("e\u0301lise") << QString::fromUtf8("E\u0301L");
        // The emoji is three code points joined into one visible character, five UTF-16 units
        // long. Cutting by QChar would leave half a surrogate pair, so the split has to follow
        // whole characters.
        QTest::newRow("emoji first word") << QString::fromUtf8("\U0001F469\u200D\U0001F4BB dev")
                                          << QString::fromUtf8("\U0001F469\u200D\U0001F4BBD");
        // Two regional indicators form one flag, four UTF-16 units in all. It counts as the first
        // character of a single word, so the letter after it is the second.
        QTest::newRow("flag then letter")
            << QString::fromUtf8("\U0001F1F7\U0001F1FAx") << QString::fromUtf8("\U0001F1F7\U0001F1FAX");
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(avatarInitials(name), initials);
    }

    void avatarColours()
    {
        // The seed wins over the name and letter case does not matter. The hash is pinned to the
        // published FNV-1a values, so the colours cannot drift between runs or releases.
        QCOMPARE(avatarColorIndex(QStringLiteral("Anna"), QStringLiteral("anna42")),
                 avatarColorIndex(QStringLiteral("Anna Petrova"), QStringLiteral("anna42")));
        // The names differ here, so equal colours can only come from seeds that match once case is
        // ignored.
        QCOMPARE(avatarColorIndex(QStringLiteral("x"), QStringLiteral("Anna42")),
                 avatarColorIndex(QStringLiteral("y"), QStringLiteral("anna42")));
        // With an empty seed the name takes its place and goes through the same hash.
        QCOMPARE(avatarColorIndex(QStringLiteral("Anna"), QString()),
                 avatarColorIndex(QStringLiteral("x"), QStringLiteral("anna")));
        // No input leaves the FNV-1a starting value untouched.
        QCOMPARE(stableHash(QString()), 2166136261u);
        // One step of the hash: 0x811C9DC5 xor 0x61 is 0x811C9DA4, and that times 16777619, kept
        // to 32 bits, is 0xE40C292C.
        QCOMPARE(stableHash(QStringLiteral("a")), 0xE40C292Cu);
        // The same value as for the small letter, so case is folded inside stableHash() and not by
        // its callers.
        QCOMPARE(stableHash(QStringLiteral("A")), 0xE40C292Cu);

        // Different seeds reach all four pairs.
        QSet<int> seen;
        // The seeds are fixed and the hash is stable, so this loop gives the same result on every
        // run and cannot fail by chance.
        for (int i = 0; i < 64; ++i) {
            seen.insert(avatarColorIndex(QString(), QStringLiteral("user%1").arg(i)));
        }
        QCOMPARE(seen.size(), 4);
        // The colour literals are ARGB. QColor ignores the alpha byte of such a number and makes
        // the colour opaque.
        QCOMPARE(avatarGradient(1).first, QColor(0xFFE0587E));
        QCOMPARE(avatarGradient(3).second, QColor(0xFF7A0E2E));
    }

    // A product that is not known is treated like no product: both fall back to the "id" vessel
    // and an empty name, so a new product needs an entry in both lookups.
    void products_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("vessel");
        QTest::addColumn<QString>("name");
        QTest::newRow("mail") << "mail"
                              << "mail"
                              << "NorviMail";
        QTest::newRow("vpn") << "vpn"
                             << "vpn"
                             << "NorviVPN";
        QTest::newRow("notes") << "notes"
                               << "notes"
                               << "NorviNotes";
        QTest::newRow("tweak") << "tweak"
                               << "tweak"
                               << "NorviTweak";
        QTest::newRow("none is the app itself") << ""
                                                << "id"
                                                << "";
        QTest::newRow("unknown product") << "calendar"
                                         << "id"
                                         << "";
    }
    void products()
    {
        QFETCH(QString, product);
        QFETCH(QString, vessel);
        QFETCH(QString, name);
        // Going through vesselName() tests the mapping in both directions, from text to the enum
        // and back.
        QCOMPARE(vesselName(vesselOf(product)), vessel);
        QCOMPARE(productName(product), name);
    }

    // A trailing _outlined or _rounded selects the font family and is cut off, and what is left is
    // the ligature. The ending _outline is no such suffix: error_outline stays whole in the plain
    // family, and error_outline_rounded loses only its last part.
    void iconNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("ligature");
        QTest::newRow("outlined") << "shield_outlined"
                                  << "Material Icons Outlined"
                                  << "shield";
        QTest::newRow("rounded") << "cloud_off_rounded"
                                 << "Material Icons Round"
                                 << "cloud_off";
        QTest::newRow("filled") << "refresh"
                                << "Material Icons"
                                << "refresh";
        QTest::newRow("outline is part of the name") << "error_outline"
                                                     << "Material Icons"
                                                     << "error_outline";
        QTest::newRow("rounded outline") << "error_outline_rounded"
                                         << "Material Icons Round"
                                         << "error_outline";
    }
    void iconNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(QString, ligature);
        const IconGlyph glyph = IconGlyph::forName(name);
        QCOMPARE(glyph.family, family);
        QCOMPARE(glyph.ligature, ligature);
    }

    // Codes are matched exactly, including case, and whatever the table lacks gets the generic
    // sentence. So "NETWORK" has its own text while "network" does not.
    void errorTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("ru");
        // Two codes share this sentence and three rows share the generic one, so each is written
        // once per language.
        const QString expired = QStringLiteral("The code is invalid or has expired.");
        const QString expiredRu = QStringLiteral("Код недействителен или срок его действия истёк.");
        const QString generic = QStringLiteral("The action failed. Please try again.");
        const QString genericRu = QStringLiteral("Не удалось выполнить действие. Попробуйте ещё раз.");
        QTest::newRow("NETWORK") << "NETWORK"
                                 << "No connection to the server"
                                 << "Нет связи с сервером";
        QTest::newRow("LAST_FACTOR") << "LAST_FACTOR"
                                     << "This is your last way to sign in. Add another one first."
                                     << "Это последний способ входа. Сначала добавьте другой.";
        QTest::newRow("LIMIT_REACHED")
            << "LIMIT_REACHED"
            << "The limit is reached. Remove something you no longer need and try again."
            << "Достигнут предел. Удалите что-нибудь ненужное и повторите.";
        QTest::newRow("REAUTH_REQUIRED") << "REAUTH_REQUIRED"
                                         << "Confirm your identity again and repeat the action."
                                         << "Подтвердите личность заново и повторите действие.";
        QTest::newRow("VERIFY_CODE_INVALID") << "VERIFY_CODE_INVALID"
                                             << "The code is incorrect."
                                             << "Код неверный.";
        QTest::newRow("RATE_LIMITED") << "RATE_LIMITED"
                                      << "Too many attempts. Please wait a little."
                                      << "Слишком много попыток. Подождите немного.";
        QTest::newRow("REQUEST_EXPIRED") << "REQUEST_EXPIRED" << expired << expiredRu;
        QTest::newRow("NOT_FOUND") << "NOT_FOUND" << expired << expiredRu;
        QTest::newRow("DEVICE_REVOKED") << "DEVICE_REVOKED"
                                        << "This device is no longer in the account."
                                        << "Это устройство больше не в аккаунте.";
        QTest::newRow("code not in the table") << "HANDLE_TAKEN" << generic << genericRu;
        QTest::newRow("client-made code") << "INTERNAL" << generic << genericRu;
        QTest::newRow("lower case is another code") << "network" << generic << genericRu;
    }
    void errorTexts()
    {
        QFETCH(QString, code);
        QFETCH(QString, en);
        QFETCH(QString, ru);
        // The service's own message is never shown, whatever it says.
        const auto error = std::make_exception_ptr(ApiException(code, QStringLiteral("server says hi"), 400));
        // The same exception is worded twice, which shows that the language is read when the text
        // is requested and not when the error is created.
        AppSettings::instance().setLocale(QStringLiteral("en"));
        QCOMPARE(errorText(error), en);
        AppSettings::instance().setLocale(QStringLiteral("ru"));
        QCOMPARE(errorText(error), ru);
    }

    void errorTextOfOtherFailures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("format error") << 0;
        QTest::newRow("standard exception") << 1;
        QTest::newRow("not an exception at all") << 2;
        QTest::newRow("no failure") << 3;
    }
    void errorTextOfOtherFailures()
    {
        QFETCH(int, kind);
        // Stays null for kind 3. Rethrowing a null exception_ptr is undefined behaviour, so
        // errorText() has to deal with that case before it looks inside.
        std::exception_ptr error;
        if (kind == 0) {
            error = std::make_exception_ptr(FormatError(QStringLiteral("member missing")));
        } else if (kind == 1) {
            error = std::make_exception_ptr(std::runtime_error("boom"));
        } else if (kind == 2) {
            // Not derived from std::exception, so only a catch-all handler can receive it.
            error = std::make_exception_ptr(42);
        }
        // Needed because errorTexts() leaves the language at Russian.
        AppSettings::instance().setLocale(QStringLiteral("en"));
        QCOMPARE(errorText(error), QStringLiteral("The action failed. Please try again."));
    }

    // The two audiences share one table: a code that only one of them words must give the other
    // its own generic sentence, never the neighbour's.
    void errorTextsPerAudience_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("signedIn");
        QTest::addColumn<QString>("onboarding");
        // The generic sentences differ between the audiences, so a mix-up shows even for codes
        // that neither of them words.
        const QString generic = QStringLiteral("The action failed. Please try again.");
        const QString onbGeneric = QStringLiteral("Something went wrong. Please try again.");
        QTest::newRow("worded for both") << "REQUEST_EXPIRED"
                                         << "The code is invalid or has expired."
                                         << "The request is no longer valid.";
        QTest::newRow("signed-in pages only") << "NOT_FOUND"
                                              << "The code is invalid or has expired." << onbGeneric;
        QTest::newRow("signed-in pages only, too")
            << "REAUTH_REQUIRED"
            << "Confirm your identity again and repeat the action." << onbGeneric;
        // The reverse of the two rows above: here the signed-in side has to fall back to its
        // generic text.
        QTest::newRow("onboarding only") << "VALIDATION" << generic << "Check the data you entered.";
        QTest::newRow("no code") << "" << generic << onbGeneric;
    }
    void errorTextsPerAudience()
    {
        QFETCH(QString, code);
        QFETCH(QString, signedIn);
        QFETCH(QString, onboarding);
        AppSettings::instance().setLocale(QStringLiteral("en"));
        // Both functions get the same exception, so a difference in wording can come only from the
        // audience. Its message is empty and cannot leak into either text.
        const auto error = std::make_exception_ptr(ApiException(code, QString(), 400));
        QCOMPARE(errorText(error), signedIn);
        QCOMPARE(apiErrorText(error), onboarding);
    }

    // Values outside 0 to 1 go to the nearer end, infinity included. NaN needs care of its own: it
    // fails every comparison, so an ordinary clamp would hand it through unchanged, and here it
    // has to become 0.
    void ringClamp_data()
    {
        QTest::addColumn<qreal>("value");
        QTest::addColumn<qreal>("clamped");
        QTest::newRow("0") << 0.0 << 0.0;
        QTest::newRow("0.25") << 0.25 << 0.25;
        QTest::newRow("1") << 1.0 << 1.0;
        QTest::newRow("1.3") << 1.3 << 1.0;
        QTest::newRow("negative") << -0.2 << 0.0;
        QTest::newRow("NaN") << std::numeric_limits<qreal>::quiet_NaN() << 0.0;
        QTest::newRow("infinity") << std::numeric_limits<qreal>::infinity() << 1.0;
    }
    void ringClamp()
    {
        QFETCH(qreal, value);
        QFETCH(qreal, clamped);
        QCOMPARE(RingCanvas::clampFraction(value), clamped);
    }

    // Below 24 the mark is small and solid, from 24 to 32 medium, and at 33 already large. The
    // glow has a threshold of its own inside the large class: 47 has none, 48 does, with the same
    // strokes.
    void markSizeClasses_data()
    {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<QString>("sizeClass");
        QTest::addColumn<qreal>("vesselStroke");
        QTest::addColumn<qreal>("archStroke");
        QTest::addColumn<bool>("glow");
        QTest::addColumn<bool>("solid");
        QTest::newRow("20") << 20.0 << "small" << 5.0 << 12.0 << false << true;
        QTest::newRow("23.9") << 23.9 << "small" << 5.0 << 12.0 << false << true;
        QTest::newRow("24") << 24.0 << "medium" << 4.0 << 12.0 << false << false;
        QTest::newRow("32") << 32.0 << "medium" << 4.0 << 12.0 << false << false;
        QTest::newRow("33") << 33.0 << "large" << 3.0 << 10.0 << false << false;
        QTest::newRow("47") << 47.0 << "large" << 3.0 << 10.0 << false << false;
        QTest::newRow("48") << 48.0 << "large" << 3.0 << 10.0 << true << false;
        QTest::newRow("120") << 120.0 << "large" << 3.0 << 10.0 << true << false;
    }
    void markSizeClasses()
    {
        QFETCH(qreal, size);
        const NorviMarkStyle style = NorviMarkStyle::forSize(size);
        // QTEST fetches the expected column itself, so only the size needs a QFETCH. The type of
        // each expression must match its column, or the test fails.
        QTEST(style.sizeClassName(), "sizeClass");
        QTEST(style.vesselStroke, "vesselStroke");
        QTEST(style.archStroke, "archStroke");
        QTEST(style.glow, "glow");
        QTEST(style.solid, "solid");
    }
};

// A core application is enough, as colours, sizes and strings are plain values that need no GUI.
// The moc include below is required because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestUiLogic)
#include "TestUiLogic.moc"
