#include "AccountViewModel.h"
#include "PagesStage.h"
#include "ProfileEditorModel.h"

using namespace norvi;
using namespace norvi::test;

namespace {

std::unique_ptr<ProfileEditorModel> openEditor(PagesStage &stage)
{
    auto editor = std::make_unique<ProfileEditorModel>();
    editor->setSession(stage.rig.session.get());
    editor->setPrompter(&stage.prompter);
    editor->setSettings(&stage.rig.settings);
    editor->reset();
    return editor;
}

Json accountOnService(PagesStage &stage)
{
    return stage.rig.account(QStringLiteral("vera"));
}

// A text member of the account on the service; empty when absent or null.
QString served(PagesStage &stage, const char *member)
{
    const Json value = accountOnService(stage).value(member, Json());
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The session of a program that started while the service refused the account: signed in, with
// no account in memory.
bool restartWithoutTheAccount(PagesStage &stage)
{
    stage.control("POST", QStringLiteral("/faults"),
                  Json{{"path", "/me"}, {"status", 503}, {"code", "MAINTENANCE"}, {"count", 1}});
    stage.rig.makeSession();
    runTask(stage.rig.session->init());
    return stage.rig.session->status() == SessionStatus::signedIn && !stage.rig.session->me();
}

} // namespace

// The profile editor against the reference service: what a save sends, the account's language
// and the app's, a blank name, and a refused save.
class TestProfileService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AppSettings::instance().setLocale(QStringLiteral("en")); }

    // The e-mail of a save: the new text, an explicit clearing, or nothing at all.
    void emailSent_data()
    {
        QTest::addColumn<std::optional<QString>>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<bool>("clear");
        using E = std::optional<QString>;
        QTest::newRow("new") << E() << QStringLiteral(" vera@example.org ")
                             << E(QStringLiteral("vera@example.org")) << false;
        QTest::newRow("changed") << E(QStringLiteral("old@example.org")) << QStringLiteral("new@example.org")
                                 << E(QStringLiteral("new@example.org")) << false;
        QTest::newRow("cleared") << E(QStringLiteral("old@example.org")) << QStringLiteral("  ") << E()
                                 << true;
        QTest::newRow("never had one") << E() << QString() << E() << false;
        QTest::newRow("had an empty one") << E(QString()) << QString() << E() << false;
    }
    void emailSent()
    {
        QFETCH(std::optional<QString>, before);
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, email);
        QFETCH(bool, clear);
        Me me;
        me.displayName = QStringLiteral("Vera");
        me.email = before;
        const ProfileUpdate update =
            ProfileUpdate::of(QStringLiteral("  Vera P "), typed, QStringLiteral("en"), me);
        QCOMPARE(update.displayName, QStringLiteral("Vera P"));
        QCOMPARE(update.email, email);
        QCOMPARE(update.clearEmail, clear);
    }

    // Adding an e-mail and clearing it again reach the service; the editor starts from the
    // account's language, not the app's.
    void saveAndClear()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        stage.rig.session->replaceMe(runTask(stage.rig.session->api().updateProfile(
            QStringLiteral("Vera Petrova"), std::nullopt, QStringLiteral("en"), false)));
        stage.rig.settings.setLocale(QStringLiteral("ru"));

        auto editor = openEditor(stage);
        QCOMPARE(editor->name(), QStringLiteral("Vera Petrova"));
        QCOMPARE(editor->email(), QString());
        QCOMPARE(editor->locale(), QStringLiteral("en"));

        QSignalSpy saved(editor.get(), &ProfileEditorModel::saved);
        editor->setName(QStringLiteral(" Vera P. "));
        editor->setEmail(QStringLiteral("vera@example.org"));
        QVERIFY(runTask(editor->saveAsync()));
        QCOMPARE(saved.count(), 1);
        QCOMPARE(served(stage, "displayName"), QStringLiteral("Vera P."));
        QCOMPARE(served(stage, "email"), QStringLiteral("vera@example.org"));
        QCOMPARE(stage.rig.session->me()->email, std::optional<QString>(QStringLiteral("vera@example.org")));
        // The account's language was English and the app's Russian: the app follows.
        QCOMPARE(stage.rig.settings.locale(), QStringLiteral("en"));

        auto again = openEditor(stage);
        QCOMPARE(again->email(), QStringLiteral("vera@example.org"));
        again->setEmail(QString());
        QVERIFY(runTask(again->saveAsync()));
        QVERIFY(accountOnService(stage).value("email", Json()).is_null());
        QVERIFY(!stage.rig.session->me()->email.value_or(QString()).size());
    }

    // Only a language that differs from the app's changes the setting.
    void languageFollowsOnlyWhenItDiffers()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        stage.rig.settings.setLocale(QStringLiteral("en"));
        QSignalSpy settingsChanged(&stage.rig.settings, &AppSettings::changed);
        auto editor = openEditor(stage);
        editor->setLocale(QStringLiteral("en"));
        QVERIFY(runTask(editor->saveAsync()));
        QCOMPARE(settingsChanged.count(), 0);
        QCOMPARE(served(stage, "locale"), QStringLiteral("en"));

        auto second = openEditor(stage);
        second->setLocale(QStringLiteral("ru"));
        QVERIFY(runTask(second->saveAsync()));
        QCOMPARE(settingsChanged.count(), 1);
        QCOMPARE(stage.rig.settings.locale(), QStringLiteral("ru"));
    }

    void blankNameSavesNothing()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto editor = openEditor(stage);
        editor->setName(QStringLiteral("   "));
        QVERIFY(!editor->canSave());
        QVERIFY(!runTask(editor->saveAsync()));
        QCOMPARE(served(stage, "displayName"), QStringLiteral("Vera Petrova"));
        editor->setName(QStringLiteral("V"));
        QVERIFY(editor->canSave());
    }

    // A refused e-mail: the toast says why, the input stays and Save works again.
    void refusedSaveKeepsTheInput()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto editor = openEditor(stage);
        QSignalSpy saved(editor.get(), &ProfileEditorModel::saved);
        editor->setName(QStringLiteral("Vera Two"));
        editor->setEmail(QStringLiteral("not an address"));
        QVERIFY(!runTask(editor->saveAsync()));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(stage.toasts().size(), 1);
        QVERIFY(stage.prompter.toasts.last().second);
        QCOMPARE(editor->name(), QStringLiteral("Vera Two"));
        QCOMPARE(editor->email(), QStringLiteral("not an address"));
        QVERIFY(!editor->busy());
        QVERIFY(editor->canSave());
        QCOMPARE(served(stage, "displayName"), QStringLiteral("Vera Petrova"));
    }

    // The dialog closes while the save is on its way: nothing is shown and the session keeps
    // its account.
    void closedWhileSaving()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto editor = openEditor(stage);
        QSignalSpy saved(editor.get(), &ProfileEditorModel::saved);
        stage.control(
            "POST", QStringLiteral("/faults"),
            Json{{"path", "/me"}, {"status", 503}, {"code", "MAINTENANCE"}, {"delayMs", 300}, {"count", 1}});
        editor->setName(QStringLiteral("Vera Two"));
        auto save = start(editor->saveAsync());
        QVERIFY(editor->busy());
        editor->detach();
        QVERIFY(save->settle(10000));
        QCOMPARE(saved.count(), 0);
        QVERIFY(stage.toasts().isEmpty());
    }

    // The account could not be fetched at start: the account page's load fills the session, so
    // the editor opens with the account as it is and a save keeps the account's language.
    void editorAfterAnOfflineStart()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        runTask(stage.rig.session->api().updateProfile(QStringLiteral("Vera Petrova"), std::nullopt,
                                                       QStringLiteral("en"), false));
        QVERIFY(restartWithoutTheAccount(stage));

        auto page = stage.open<AccountViewModel>();
        QTRY_COMPARE(page->state(), DataLoader::State::Ready);
        QVERIFY(stage.rig.session->me());
        QCOMPARE(stage.rig.session->me()->handle, QStringLiteral("vera"));

        // The program is in Russian, the account in English: the editor starts from the account.
        AppSettings::instance().setLocale(QStringLiteral("ru"));
        QPointer<ProfileEditorModel> editor = page->openEditor();
        QCOMPARE(editor->name(), QStringLiteral("Vera Petrova"));
        QCOMPARE(editor->locale(), QStringLiteral("en"));
        editor->setName(QStringLiteral("Vera P."));
        QVERIFY(runTask(editor->saveAsync()));
        QCOMPARE(served(stage, "locale"), QStringLiteral("en"));
        QCOMPARE(AppSettings::instance().locale(), QStringLiteral("en"));
    }

    // The dialog closes while the service is still taking the change: the page and the session
    // show the saved account all the same, and the editor's model goes once the save is over.
    void saveThatEndsAfterTheDialogClosed()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = stage.open<AccountViewModel>();
        QTRY_COMPARE(page->state(), DataLoader::State::Ready);
        QPointer<ProfileEditorModel> editor = page->openEditor();
        QCOMPARE(editor->name(), QStringLiteral("Vera Petrova"));
        editor->setName(QStringLiteral("Vera Two"));
        stage.control("POST", QStringLiteral("/faults"),
                      Json{{"path", "/me"}, {"delayMs", 400}, {"count", 1}});
        auto save = start(editor->saveAsync());
        QVERIFY(editor->busy());
        editor->detach();
        QVERIFY(editor);
        QVERIFY(save->settle(10000));
        QCOMPARE(save->value, std::optional<bool>(true));
        QCOMPARE(served(stage, "displayName"), QStringLiteral("Vera Two"));
        QCOMPARE(stage.rig.session->me()->displayName, QStringLiteral("Vera Two"));
        QTRY_COMPARE(page->displayName(), QStringLiteral("Vera Two"));
        QTRY_VERIFY(!editor);
        QVERIFY(stage.toasts().isEmpty());
    }

    // An editor closed without saving goes at once.
    void closedEditorGoes()
    {
        PagesStage stage;
        QVERIFY2(stage.prepare(), qPrintable(stage.why));
        auto page = stage.open<AccountViewModel>();
        QTRY_COMPARE(page->state(), DataLoader::State::Ready);
        QPointer<ProfileEditorModel> editor = page->openEditor();
        editor->detach();
        QTRY_VERIFY(!editor);
    }
};

QTEST_GUILESS_MAIN(TestProfileService)
#include "TestProfileService.moc"
