/*
 * Drives the running program through its accessibility tree: a step looks a node up by role and
 * name, triggers its press action or sends keys to the window, then polls until the tree or the
 * service shows the result. The steps share one harness with its window, its reference service and
 * the interface language, which goes back to English after a two-language check. Qt Test runs the
 * slots in declaration order, and later ones need what earlier ones leave: the welcome page, then
 * the account made there, then the shell that opens once the recovery key is confirmed.
 */
#include "TestScreensAccessibility.h"

#include "AppHarness.h"
#include "AppRoot.h"
#include "state/IdSession.h"
#include "support/AccessibleItems.h"
#include "support/QuickItems.h"
#include "system/AppSettings.h"

#include <QGuiApplication>
#include <QQmlProperty>
#include <QTest>

using namespace norvi;
using namespace norvi::test;
using namespace norvi::testing;

namespace {

// Typed as the sign-in name when the account is created, then used in the service path that starts
// a web sign-in. The recovery key step spells the same name out inside its expected texts, so a
// change here has to be made there too.
const QString kHandle = QStringLiteral("rosa");

using Node = TestScreensAccessibility::Node;

// Takes the Russian text first and the English second. The literals hold Cyrillic, hence the UTF-8
// conversion.
Node both(QAccessible::Role role, const char *ru, const char *en)
{
    return Node{role, QString::fromUtf8(ru), QString::fromUtf8(en)};
}

// English button names that serve as landmarks: finding one in the tree tells that the welcome
// page is there, and missing it tells that the page is gone. They only match while the interface
// is in English.
const QString kCreate = QStringLiteral("Create Norvi ID");
const QString kHaveAccount = QStringLiteral("I already have a Norvi ID");

} // namespace

void TestScreensAccessibility::initTestCase()
{
    // A skip raised in initTestCase skips all the test slots, so on another platform nothing below
    // runs against a harness that was never made.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X server (CTest starts an Xvfb for each test)");
    }
    m_app = std::make_unique<AppHarness>();
    QVERIFY2(m_app->serverStarted(), "the reference service did not start");
    // English is chosen before the launch because lookups outside the two-language checks go by
    // English names.
    AppSettings::instance().setLocale(QStringLiteral("en"));
    m_app->launch();
    QVERIFY(m_app->window());
    QVERIFY(m_app->waitFor([&] { return m_app->window()->isVisible(); }));
    // This only asks the platform for activation, so the wait after it is needed: later steps
    // follow the keyboard focus and must not start in an inactive window.
    m_app->window()->requestActivate();
    QVERIFY(m_app->waitFor([&] { return m_app->window()->isActive(); }));
    QVERIFY(m_app->waitForHome(AppRoot::Home::Welcome));
    // The program's state can say Welcome before the page can be found in the tree, so the button
    // itself is awaited too. The first test relies on this and reads the page without a wait of
    // its own.
    QVERIFY(m_app->waitFor([&] { return reachableNow(QAccessible::Button, kCreate); }));
}

void TestScreensAccessibility::cleanupTestCase()
{
    // Ends the program and its service within the test run rather than with the test object. After
    // a skipped start the pointer is empty and this does nothing.
    m_app.reset();
}

// Walks the tree afresh on each call and gives nullptr when nothing matches, so the answer holds
// only for the moment: look the node up again after a wait instead of keeping it. Role and name
// must both match, since the shell has a page tab and a button that are both called "Account".
QAccessibleInterface *TestScreensAccessibility::node(QAccessible::Role role, const QString &name) const
{
    return findAccessible(reachable(accessibleOf(m_app->window())), role, name);
}

bool TestScreensAccessibility::reachableNow(QAccessible::Role role, const QString &name) const
{
    // A single look without waiting. Callers put it inside waitFor when the node is still to come.
    return node(role, name) != nullptr;
}

bool TestScreensAccessibility::expectReachable(const std::vector<Node> &nodes, const char *screen)
{
    AppSettings &settings = AppSettings::instance();
    // A miss is recorded and the loops go on, so one run logs each missing node in both languages
    // instead of stopping at the first.
    bool all = true;
    for (const QString &language : {QStringLiteral("ru"), QStringLiteral("en")}) {
        settings.setLocale(language);
        // Read after the language switch and once per language, so the names looked for and the
        // names in the tree belong to the same language.
        const auto tree = reachable(accessibleOf(m_app->window()));
        for (const Node &expected : nodes) {
            const QString name = language == QLatin1String("ru") ? expected.ru : expected.en;
            if (!findAccessible(tree, expected.role, name)) {
                qWarning("%s (%s): no node of role %x named \"%s\"; there are: %s", screen,
                         qPrintable(language), int(expected.role), qPrintable(name),
                         qPrintable(describe(tree)));
                all = false;
            }
        }
    }
    // Put back even after a miss, because the steps that follow find their nodes by English names.
    settings.setLocale(QStringLiteral("en"));
    return all;
}

// May come back empty, for instance while no control has the focus yet. More than one entry means
// a container claims the focus along with its control, which tabTo treats as a failure.
QList<QAccessibleInterface *> TestScreensAccessibility::focusedNodes() const
{
    QList<QAccessibleInterface *> focused;
    for (QAccessibleInterface *n : reachable(accessibleOf(m_app->window()))) {
        if (n->state().focused) {
            focused.append(n);
        }
    }
    return focused;
}

// Tab as a screen reader user does, following the one node that claims the focus in the tree the
// reader walks. A second node claiming it (a container around the control) or a stop without a
// name would leave the reader on something it cannot name.
bool TestScreensAccessibility::tabTo(const QString &name)
{
    QQuickWindow *window = m_app->window();
    // The bound ends the search when the name never comes up. The look comes before the key, so a
    // control that already has the focus costs no Tab, and the last one that can be found is 39
    // presses away.
    for (int i = 0; i < 40; ++i) {
        const QList<QAccessibleInterface *> focused = focusedNodes();
        if (focused.size() > 1) {
            qWarning("more than one node claims the focus: %s", qPrintable(describe(focused)));
            return false;
        }
        if (focused.size() == 1) {
            const QString focusedName = focused.first()->text(QAccessible::Name);
            // Only the name is compared, not the role: with two stops of the same name, the first
            // one reached ends the search.
            if (focusedName == name) {
                return true;
            }
            if (focusedName.isEmpty()) {
                qWarning("Tab stopped on a node without a name, role %x", int(focused.first()->role()));
                return false;
            }
        }
        // Also reached when no node has the focus, in which case this Tab is what brings the
        // keyboard onto a first control.
        QTest::keyClick(window, Qt::Key_Tab);
    }
    return false;
}

// Starts a sign-in on the service for the account made earlier, with the path becoming
// /accounts/rosa/signin. An answer that is not an object gives an empty id and 0, so callers check
// the id before they go on.
std::pair<QString, int> TestScreensAccessibility::webSignin(const QString &client)
{
    const auto answer = m_app->server().control(
        "POST", QStringLiteral("/accounts/%1/signin").arg(kHandle),
        ServerProcess::Json{{"clientName", client.toStdString()}, {"product", "mail"}});
    if (!answer.is_object()) {
        return {};
    }
    return {QString::fromStdString(answer.value("requestId", std::string())), answer.value("number", 0)};
}

// Asks the service rather than the screen, so a test sees what was really decided. A failed answer
// gives an empty string, which equals none of the statuses the tests compare with.
QString TestScreensAccessibility::signinStatus(const QString &requestId)
{
    const auto answer = m_app->server().control("GET", QStringLiteral("/signin/") + requestId);
    return answer.is_object() ? QString::fromStdString(answer.value("status", std::string())) : QString();
}

void TestScreensAccessibility::welcomeIsReadable()
{
    QVERIFY(expectReachable(
        {
            both(QAccessible::StaticText, "Norvi ID", "Norvi ID"),
            both(
                QAccessible::StaticText,
                "Один аккаунт для всех продуктов Norvi. Без пароля: вход подтверждается на вашем устройстве.",
                "One account for every Norvi product. No password: you confirm each sign-in on your own "
                "device."),
            both(QAccessible::Button, "Создать Norvi ID", "Create Norvi ID"),
            both(QAccessible::Button, "У меня есть Norvi ID", "I already have a Norvi ID"),
        },
        "welcome"));
}

void TestScreensAccessibility::pushedPageHidesThePageBelow()
{
    // From the moment a page starts sliding in, it alone is in the tree, however the tree is
    // walked, and it has the keyboard: Escape goes back at once, before the slide has ended.
    const QString recover = QStringLiteral("Recover access");
    QVERIFY(press(node(QAccessible::Button, kHaveAccount)));
    QVERIFY(m_app->waitFor([&] { return reachableNow(QAccessible::Button, recover); }));
    // Taken right after the new page came within reach, with no wait for the slide to end, so that
    // the moving state is what gets checked. The whole tree is walked because a page that is
    // merely out of reach would still turn up there.
    const auto sliding = wholeTree(accessibleOf(m_app->window()));
    QVERIFY2(!findAccessible(sliding, QAccessible::Button, kCreate), qPrintable(describe(sliding)));
    // None is allowed here as well as one: in the middle of the slide the focus may not have
    // settled yet.
    QVERIFY(focusedNodes().size() <= 1);
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QVERIFY(m_app->waitFor([&] { return reachableNow(QAccessible::Button, kCreate); }));
    // The page being left has to be gone from the whole tree before it is opened again. Otherwise
    // the next wait for "Recover access" could be met by the old page instead of the new one.
    QVERIFY(m_app->waitFor([&] {
        return !findAccessible(wholeTree(accessibleOf(m_app->window())), QAccessible::Button, recover);
    }));

    // Once it has come to rest, every part of it is read; the stack never claims the focus.
    QVERIFY(press(node(QAccessible::Button, kHaveAccount)));
    QVERIFY(m_app->waitFor([&] { return reachableNow(QAccessible::Button, recover); }));
    QVERIFY(expectReachable(
        {
            both(QAccessible::Button, "Назад", "Back"),
            both(QAccessible::Heading, "Как вы хотите войти?", "How do you want to sign in?"),
            both(QAccessible::Button, "Подтвердить на другом устройстве", "Confirm on another device"),
            both(QAccessible::Button, "Код из веб-кабинета", "Code from the web account"),
            both(QAccessible::Button, "Восстановить доступ", "Recover access"),
        },
        "have an account"));
    // The checks that follow are about the page at rest, so the window must have stopped moving
    // first.
    QVERIFY(waitUntilStill(*m_app->window()));
    for (QAccessibleInterface *n : wholeTree(accessibleOf(m_app->window()))) {
        QVERIFY2(n->role() != QAccessible::LayeredPane || !n->state().focused,
                 "the page stack claims the focus");
    }
    QVERIFY(tabTo(QStringLiteral("Back")));
    QCOMPARE(focusedNodes().size(), 1);
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QVERIFY(m_app->waitFor([&] { return reachableNow(QAccessible::Button, kCreate); }));
    // Leaves the welcome page alone in the tree, which is where the next test starts with its
    // press on the create button.
    QVERIFY(m_app->waitFor([&] {
        return !findAccessible(wholeTree(accessibleOf(m_app->window())), QAccessible::Button, recover);
    }));
}

void TestScreensAccessibility::createAccountWithoutPointer()
{
    QVERIFY(press(node(QAccessible::Button, kCreate)));
    QVERIFY(
        m_app->waitFor([&] { return reachableNow(QAccessible::Button, QStringLiteral("Create account")); }));
    QVERIFY(expectReachable(
        {
            both(QAccessible::Button, "Назад", "Back"),
            both(QAccessible::Heading, "Создать Norvi ID", "Create Norvi ID"),
            both(QAccessible::StaticText,
                 "Пароль не нужен. Устройство станет вашим ключом, а ключ восстановления вы получите на "
                 "следующем шаге.",
                 "No password needed. This device becomes your key, and you will get a recovery key on the "
                 "next step."),
            both(QAccessible::EditableText, "Имя для входа", "Sign-in name"),
            both(QAccessible::EditableText, "Как вас называть", "Display name"),
            both(QAccessible::EditableText, "Электронная почта (необязательно)", "Email (optional)"),
            both(QAccessible::StaticText, "Только для связи. Для входа почта не используется.",
                 "For contact only. Email is not used to sign in."),
            both(QAccessible::Button, "Создать аккаунт", "Create account"),
        },
        "create account"));
    QVERIFY(m_app->waitFor([&] {
        return !findAccessible(wholeTree(accessibleOf(m_app->window())), QAccessible::Button, kHaveAccount);
    }));

    // The keyboard starts in the sign-in name; the check's result is read as text and with the field.
    QQuickWindow *window = m_app->window();
    // The focus arrives some time after the page does, and there may be no focused node until
    // then, hence the null check inside the wait.
    QVERIFY(m_app->waitFor([&] {
        QAccessibleInterface *focused = focusedNode(*window);
        return focused && focused->text(QAccessible::Name) == QLatin1String("Sign-in name");
    }));
    typeText(window, kHandle);
    // The result of the name check comes after the typing, so its text is awaited first. Only then
    // can the field's description, which must carry the same words, be compared without a wait.
    QVERIFY(m_app->waitFor(
        [&] { return reachableNow(QAccessible::StaticText, QStringLiteral("The name is available")); }));
    QCOMPARE(focusedNode(*window)->text(QAccessible::Description), QStringLiteral("The name is available"));
    // typeText goes to whatever holds the keyboard, so the focus must be on this field before the
    // name is typed.
    QVERIFY(tabTo(QStringLiteral("Display name")));
    typeText(window, QStringLiteral("Rosa"));

    QAccessibleInterface *create = node(QAccessible::Button, QStringLiteral("Create account"));
    QVERIFY(create);
    QVERIFY(press(create));
    // The next test begins on this screen and reads the pending key from the session, so the
    // account has to be made by the time this one ends.
    QVERIFY(m_app->waitForHome(AppRoot::Home::RecoveryKey));
}

void TestScreensAccessibility::recoveryKeyWithoutPointer()
{
    // The key comes from the session, not from the page, so the page can be checked against it. No
    // pending key becomes an empty string and fails the length check below, which also makes sure
    // that the last 4 characters are only a part of the key.
    const QString key = m_app->session()->pendingRecoveryKey().value_or(QString());
    QVERIFY(key.size() > 4);
    QVERIFY(m_app->waitFor(
        [&] { return reachableNow(QAccessible::Button, QStringLiteral("I have saved the key")); }));
    QVERIFY(expectReachable(
        {
            both(QAccessible::Heading, "Ключ восстановления", "Recovery key"),
            both(QAccessible::StaticText, "Имя для входа: rosa", "Sign-in name: rosa"),
            both(QAccessible::Button, "Копировать", "Copy"),
            both(QAccessible::Button, "Сохранить PDF", "Save PDF"),
            both(QAccessible::StaticText, "Не делайте снимок экрана и не отправляйте ключ в мессенджер.",
                 "Do not take a screenshot or send the key in a messenger."),
            both(QAccessible::EditableText, "Проверка: введите последние 4 символа ключа",
                 "Check: enter the last 4 characters of the key"),
            both(QAccessible::Button, "Я записал(а) ключ", "I have saved the key"),
        },
        "recovery key"));

    // The key is read group by group, and it is nowhere but on the page.
    QObject *screen = m_app->find(QStringLiteral("recoveryKey"));
    QVERIFY(screen);
    // The groups are read from the screen's own model, so the test does not repeat the rule by
    // which the key is split.
    const QStringList groups = QQmlProperty::read(screen, QStringLiteral("model"))
                                   .value<QObject *>()
                                   ->property("groups")
                                   .toStringList();
    // With a single group the joined text would not show that the key is read in parts. Groups
    // "AB" and "CD" would be expected as "Recovery key: AB, CD".
    QVERIFY(groups.size() > 1);
    QVERIFY(reachableNow(QAccessible::StaticText,
                         QStringLiteral("Recovery key: ") + groups.join(QStringLiteral(", "))));
    QVERIFY(!m_app->window()->title().contains(groups.first()));

    QQuickWindow *window = m_app->window();
    QVERIFY(tabTo(QStringLiteral("Check: enter the last 4 characters of the key")));
    // Answers the page's check with the end of the real key: for "ABCDEFGH" this types "EFGH".
    typeText(window, key.right(4));
    QVERIFY(tabTo(QStringLiteral("I have saved the key")));
    QTest::keyClick(window, Qt::Key_Return);
    // Confirming the key is what opens the shell, and the remaining tests all work from there.
    QVERIFY(m_app->waitForHome(AppRoot::Home::Shell));
}

void TestScreensAccessibility::shellTabsByPressAndKeys()
{
    // Wide enough for the side bar. Further down, a width of 719 brings the bottom bar instead, so
    // both layouts are driven within one test.
    m_app->window()->resize(1100, 760);
    QVERIFY(m_app->waitForShown(QStringLiteral("sideBar")));
    QVERIFY(expectReachable(
        {
            both(QAccessible::PageTab, "Обзор", "Overview"),
            both(QAccessible::PageTab, "Защита", "Protection"),
            both(QAccessible::PageTab, "Псевдонимы", "Aliases"),
            both(QAccessible::PageTab, "Аккаунт", "Account"),
            // The overview page: its avatar leads to the account tab.
            both(QAccessible::Button, "Аккаунт", "Account"),
        },
        "shell"));
    QVERIFY(node(QAccessible::PageTab, QStringLiteral("Overview"))->state().selected);

    QVERIFY(press(node(QAccessible::PageTab, QStringLiteral("Aliases"))));
    QVERIFY(m_app->waitForShown(QStringLiteral("tabPage_aliases")));
    // The page being shown is not enough: the tab must also report itself selected, as that is how
    // a reader tells which tab is open.
    QVERIFY(node(QAccessible::PageTab, QStringLiteral("Aliases"))->state().selected);

    QVERIFY(tabTo(QStringLiteral("Protection")));
    QTest::keyClick(m_app->window(), Qt::Key_Space);
    QVERIFY(m_app->waitForShown(QStringLiteral("tabPage_protection")));

    // The bottom bar of a narrow window is driven the same way.
    m_app->window()->resize(719, 760);
    QVERIFY(m_app->waitForShown(QStringLiteral("bottomBar")));
    QVERIFY(m_app->waitFor([&] { return reachableNow(QAccessible::PageTab, QStringLiteral("Overview")); }));
    // Protection is the open tab at this point, so pressing Overview has to change the page and
    // cannot pass by leaving things as they were.
    QVERIFY(press(node(QAccessible::PageTab, QStringLiteral("Overview"))));
    QVERIFY(m_app->waitForShown(QStringLiteral("tabPage_overview")));
    // Back to the wide layout, so the tests after this one do not run in the narrow window.
    m_app->window()->resize(1100, 760);
    QVERIFY(m_app->waitForShown(QStringLiteral("sideBar")));
}

void TestScreensAccessibility::approvalIsReadableAndKeyboardDriven()
{
    // The request is made on the service and has to reach the program to bring up the approval
    // screen, so the program must be connected first.
    QVERIFY(m_app->waitFor([&] { return m_app->root()->online(); }));
    const auto [id, number] = webSignin(QStringLiteral("Firefox on Linux"));
    QVERIFY2(!id.isEmpty(), "the service made no sign-in request");
    QVERIFY(m_app->waitForShown(QStringLiteral("approvalScreen")));
    // The number buttons are named by their digits, so a request numbered 42 is approved by the
    // button "42".
    const QString numberName = QString::number(number);
    QVERIFY(m_app->waitFor([&] { return reachableNow(QAccessible::Button, numberName); }));

    // The request's context is read from the model in each language: those texts are its own.
    QObject *model =
        QQmlProperty::read(m_app->find(QStringLiteral("approvalScreen")), QStringLiteral("model"))
            .value<QObject *>();
    QVERIFY(model);
    AppSettings &settings = AppSettings::instance();
    for (const QString &language : {QStringLiteral("ru"), QStringLiteral("en")}) {
        settings.setLocale(language);
        const auto tree = reachable(accessibleOf(m_app->window()));
        for (const char *property : {"clientText", "placeText", "timeText", "instruction", "countdownText"}) {
            // Read after the language switch, like the tree above, so that both are in the same
            // language. A property the model lacks would read as empty text, and the next check
            // fails on that by the property's name.
            const QString text = model->property(property).toString();
            QVERIFY2(!text.isEmpty(), property);
            QVERIFY2(findAccessible(tree, QAccessible::StaticText, text),
                     qPrintable(QStringLiteral("%1 \"%2\" in %3: %4")
                                    .arg(QLatin1String(property), text, language, describe(tree))));
        }
    }
    settings.setLocale(QStringLiteral("en"));
    // Ties the screen to the request made above, whose client name was "Firefox on Linux".
    QVERIFY(model->property("clientText").toString().contains(QLatin1String("Firefox")));
    QVERIFY(expectReachable(
        {
            both(QAccessible::Heading, "Это вы входите?", "Is this you signing in?"),
            both(QAccessible::Button, "Это не я — заблокировать", "This is not me — block"),
        },
        "approval"));

    // Nothing is decided by a stray key: the keyboard is on the page, not on a number.
    QQuickWindow *window = m_app->window();
    // No focused node at all is fine here, but a button is not: Return and Space would press it.
    // The service is then asked whether the request is still undecided after both keys.
    QAccessibleInterface *focused = focusedNode(*window);
    QVERIFY(!focused || focused->role() != QAccessible::Button);
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Space);
    QCOMPARE(signinStatus(id), QStringLiteral("pending"));

    QVERIFY(tabTo(numberName));
    saveScreenshot(*window, QStringLiteral("focus-number"));
    QTest::keyClick(window, Qt::Key_Space);
    QVERIFY(m_app->waitForShown(QStringLiteral("outcomeView")));
    // The outcome can be on screen before the service reports the approval, so the status is
    // polled.
    QVERIFY(m_app->waitFor([&] { return signinStatus(id) == QLatin1String("approved"); }));
    // The screen closes by itself after an approval. Waiting for that keeps the next test from
    // taking this screen for the one of its own request.
    QVERIFY(m_app->waitFor([&] { return !m_app->find(QStringLiteral("approvalScreen")); }));
}

void TestScreensAccessibility::blockThroughPressActions()
{
    const auto [id, number] = webSignin(QStringLiteral("Chrome on Windows"));
    QVERIFY(!id.isEmpty());
    // Blocking needs no number, but the structured binding names both parts of the pair.
    Q_UNUSED(number);
    const QString block = QStringLiteral("This is not me — block");
    QVERIFY(m_app->waitFor([&] { return reachableNow(QAccessible::Button, block); }));
    QVERIFY(press(node(QAccessible::Button, block)));
    // The question is a dialog; the page behind it takes no keys while it is open.
    QVERIFY(m_app->waitFor([&] {
        // The tree is walked again at each poll, and any reachable node with the dialog role will
        // do, whatever its name.
        const auto tree = reachable(accessibleOf(m_app->window()));
        for (QAccessibleInterface *n : tree) {
            if (n->role() == QAccessible::Dialog) {
                return true;
            }
        }
        return false;
    }));
    // Found by its object name once the dialog is in the tree, then awaited until it is shown, as
    // being found does not yet mean being visible.
    QQuickItem *confirm = m_app->find(QStringLiteral("confirmButton"));
    QVERIFY(m_app->waitFor([&] { return AppHarness::shown(confirm); }));
    QVERIFY(press(accessibleOf(confirm)));
    QVERIFY(m_app->waitForShown(QStringLiteral("outcomeView")));
    // Read once, without polling, unlike the approval: the block must already stand at the service
    // when the outcome is shown.
    QCOMPARE(signinStatus(id), QStringLiteral("blocked"));
    QVERIFY(m_app->waitFor([&] { return reachableNow(QAccessible::Button, QStringLiteral("Close")); }));
    // Here the outcome is closed through its button, and the wait that follows makes sure the
    // approval screen has really gone.
    QVERIFY(press(node(QAccessible::Button, QStringLiteral("Close"))));
    QVERIFY(m_app->waitFor([&] { return !m_app->find(QStringLiteral("approvalScreen")); }));
}
