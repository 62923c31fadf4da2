#include "logic/IconName.h"
#include "theme/BundledFonts.h"
#include "theme/NorviTheme.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QResource>
#include <QTest>
#include <QTextLayout>

using namespace norvi;

namespace {

// How many glyphs the font draws for the icon's name: one when its ligature exists, one per
// letter when it does not.
int glyphCount(const QString &iconName)
{
    const IconGlyph glyph = IconGlyph::forName(iconName);
    QFont font(glyph.family);
    font.setPixelSize(24);
    QTextLayout layout(glyph.ligature, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int count = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        if (run.rawFont().familyName() != glyph.family) {
            return -1; // fell back to another font
        }
        count += int(run.glyphIndexes().size());
    }
    return count;
}

} // namespace

class TestBundledFonts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { loadBundledFonts(); }

    void familiesAreRegistered()
    {
        const QStringList families = loadBundledFonts();
        for (const char *family : {"Inter", "JetBrains Mono", "Material Icons", "Material Icons Round",
                                   "Material Icons Outlined"}) {
            QVERIFY2(families.contains(QLatin1String(family)), family);
        }
        // Loading again registers nothing twice.
        QCOMPARE(loadBundledFonts(), families);
    }

    // The fonts are stored uncompressed and handed over in place: the font database and its faces
    // read the program's data, not copies of it on the heap.
    void fontsAreReadInPlace()
    {
        for (const char *file : {"Inter-Regular.otf", "Inter-SemiBold.otf", "JetBrainsMono-Regular.ttf",
                                 "MaterialIcons-Regular.ttf"}) {
            const QResource resource(QStringLiteral(":/qt/qml/Norvi/Ui/fonts/") + QLatin1String(file));
            QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
            const QByteArray data = bundledFontData(QLatin1String(file));
            QCOMPARE(data.size(), resource.size());
            QCOMPARE(static_cast<const void *>(data.constData()), static_cast<const void *>(resource.data()));
        }
        QVERIFY(bundledFontData(QStringLiteral("NoSuchFont.otf")).isEmpty());
        QVERIFY(bundledFontData(QString()).isEmpty());
    }

    void interWeights_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("style");
        QTest::newRow("light") << int(QFont::Light) << "Light";
        QTest::newRow("regular") << int(QFont::Normal) << "Regular";
        QTest::newRow("medium") << int(QFont::Medium) << "Medium";
        QTest::newRow("semi-bold") << int(QFont::DemiBold) << "Semi Bold";
    }
    void interWeights()
    {
        QFETCH(int, weight);
        QFETCH(QString, style);
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(15);
        font.setWeight(QFont::Weight(weight));
        const QFontInfo info(font);
        QCOMPARE(info.family(), QStringLiteral("Inter"));
        QCOMPARE(info.styleName().remove(QLatin1Char(' ')), style.remove(QLatin1Char(' ')));
    }

    // Every icon the shared views draw, and the ones the screens name, exists in its set.
    void iconsExist_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name :
             {"error_outline_rounded", "info_outline_rounded", "warning_amber_rounded",
              "help_outline_rounded", "check_circle_outline_rounded", "cloud_off_rounded",
              "chevron_left_rounded", "refresh", "shield_outlined", "devices_outlined", "key_outlined",
              "content_copy_rounded", "logout_rounded", "chevron_right_rounded", "delete_outline_rounded",
              "alternate_email_rounded", "check_rounded"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }
    void iconsExist()
    {
        QFETCH(QString, name);
        QCOMPARE(glyphCount(name), 1);
    }

    void unknownIconIsNotAGlyph() { QVERIFY(glyphCount(QStringLiteral("no_such_icon_rounded")) != 1); }

    void themeTypeScale()
    {
        std::unique_ptr<NorviTheme> theme(buildNorviTheme());
        QCOMPARE(theme->pageTitle()->font().pixelSize(), 28);
        QCOMPARE(theme->pageTitle()->font().weight(), QFont::DemiBold);
        // QFont keeps letter spacing in 1/64 px.
        QVERIFY(std::abs(theme->pageTitle()->font().letterSpacing() + 0.56) <= 1.0 / 64);
        QCOMPARE(theme->pageTitle()->lineHeight(), 34.0);
        QCOMPARE(theme->body()->lineHeight(), 22.0);
        QCOMPARE(theme->caption()->color(), QColor::fromRgba(0x8CF5E6EA));
        QVERIFY(std::abs(theme->overline()->font().letterSpacing() - 1.76) <= 1.0 / 64);
        QCOMPARE(theme->overline()->font().weight(), QFont::Medium);
        // 12.5 px even though QFont keeps only whole pixel sizes.
        QVERIFY(std::abs(QFontInfo(theme->mono()->font()).pixelSize() - 12.5) <= 0.5);
        // Codes are drawn in the bundled monospace whatever the system has installed.
        QCOMPARE(theme->mono()->font().families().first(), QStringLiteral("JetBrains Mono"));
        QCOMPARE(theme->mono()->font().families().last(), QStringLiteral("monospace"));
        QCOMPARE(QFontInfo(theme->mono()->font()).family(), QStringLiteral("JetBrains Mono"));
        QVERIFY(QFontInfo(theme->mono()->font()).fixedPitch());
        QCOMPARE(theme->toneColor(QStringLiteral("warning")), QColor(0xFFF5B85B));
        QCOMPARE(theme->toneColor(QStringLiteral("neutral")), QColor(0xFFF5E6EA));
    }
};

QTEST_MAIN(TestBundledFonts)
#include "TestBundledFonts.moc"
