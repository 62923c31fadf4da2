/*
 * Runs the view model against a real AppSettings object whose file lies in a temporary directory.
 * Each row of the table stores a starting language, attaches the settings to the model, picks
 * another language and then compares four results: the model, the settings object, the number of
 * change signals and the saved file. The spy is created after setSettings(), so attaching is never
 * counted as a change. Two smaller tests cover a save that leaves the language alone and a model
 * that has no settings.
 */
#include "system/AppSettings.h"
#include "welcome/WelcomeViewModel.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace norvi;

// The welcome screen's language switch: it sets the program's language at once and keeps it in
// settings.json, the same setting App settings changes.
class TestWelcomeViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void switchesTheLanguage_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("changes");
        QTest::newRow("to English") << "ru"
                                    << "en"
                                    << "en" << 1;
        QTest::newRow("to Russian") << "en"
                                    << "ru"
                                    << "ru" << 1;
        // Picking the language already in use must stay silent: the value is the same, so zero
        // signals are expected.
        QTest::newRow("the same again") << "en"
                                        << "en"
                                        << "en" << 0;
        // A code the program has no texts for is dropped, not stored: "de" over "ru" leaves "ru"
        // everywhere, without a signal.
        QTest::newRow("unknown") << "ru"
                                 << "de"
                                 << "ru" << 0;
        QTest::newRow("empty") << "en"
                               << ""
                               << "en" << 0;
    }
    void switchesTheLanguage()
    {
        QFETCH(QString, before);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        AppSettings settings(dir.filePath(QStringLiteral("settings.json")));
        settings.setLocale(before);
        // Written once in any case, so the file tells what the switch left there.
        settings.setStartWithWindows(true);
        WelcomeViewModel model;
        model.setSettings(&settings);
        QCOMPARE(model.locale(), before);
        QSignalSpy changed(&model, &WelcomeViewModel::localeChanged);

        model.setLocale(chosen);
        // QTEST compares with the named column of the current row, which is why "after" and
        // "changes" are not fetched above.
        QTEST(model.locale(), "after");
        QTEST(settings.locale(), "after");
        QTEST(int(changed.count()), "changes");

        QFile file(settings.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        // A file without the key would give an empty string here, which matches none of the
        // expected languages.
        QCOMPARE(QString::fromStdString(json.value("locale", std::string())), settings.locale());
    }

    // Another save of the file (a setting of the computer) is no change of language.
    void otherSettingsAreNoNews()
    {
        QTemporaryDir dir;
        AppSettings settings(dir.filePath(QStringLiteral("settings.json")));
        WelcomeViewModel model;
        model.setSettings(&settings);
        QSignalSpy changed(&model, &WelcomeViewModel::localeChanged);
        settings.setStartWithWindows(false);
        QCOMPARE(changed.count(), 0);
    }

    // A model without settings reports an empty language and ignores the choice; it does not keep
    // the value for later.
    void withoutSettingsNothingHappens()
    {
        WelcomeViewModel model;
        model.setLocale(QStringLiteral("en"));
        QCOMPARE(model.locale(), QString());
    }
};

QTEST_GUILESS_MAIN(TestWelcomeViewModel)
#include "TestWelcomeViewModel.moc"
