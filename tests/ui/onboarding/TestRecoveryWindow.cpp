#include "AppHarness.h"
#include "AppRoot.h"
#include "RunTask.h"
#include "state/IdSession.h"

#include <QApplication>
#include <QQmlContext>
#include <QQmlProperty>
#include <QTest>

using namespace norvi;
using namespace norvi::test;

namespace {
// Recovered through trusted contacts, then through the recovery key.
const QString kContactsHandle = QStringLiteral("vera");
const QString kKeyHandle = QStringLiteral("lena");
} // namespace

// Joining an existing account without any of its devices, as a user does it in the real window
// against the reference service: through two trusted contacts and the protective wait (left and
// picked up again from the welcome screen), then with the recovery key, whose replacement is
// shown and confirmed. The steps build on each other in order.
class TestRecoveryWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void contactsRecoveryShowsCheckCode();
    void cancelledRecoveryContinuesFromWelcome();
    void contactsJoinAfterTheWait();
    void recoveryKeyJoinsAndIsReplaced();
    void cleanupTestCase();

private:
    // The page stack has ended its transition and takes input.
    bool settled() const;
    // From the welcome screen through the existing-account menu to the recovery screen.
    bool openRecovery();
    QObject *modelOf(const QString &screen) const;
    // The check code on screen, without its space.
    QString shownCode() const;
    void typeInto(const QString &field, const QString &text);

    std::unique_ptr<AppHarness> m_app;
    QString m_code;
    QString m_key;
};

void TestRecoveryWindow::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        QSKIP("needs an X server (CTest starts an Xvfb for each test)");
    }
    m_app = std::make_unique<AppHarness>();
    QVERIFY2(m_app->serverStarted(), qPrintable(m_app->serverFailure()));
    ServerProcess &server = m_app->server();
    QVERIFY(!server
                 .control("POST", QStringLiteral("/accounts"),
                          ServerProcess::Json{{"handle", kContactsHandle.toStdString()},
                                              {"displayName", "Vera"},
                                              {"device", "Phone"}})
                 .is_null());
    for (const char *helper : {"anna", "boris"}) {
        QVERIFY(!server
                     .control("POST", QStringLiteral("/accounts/%1/contacts").arg(kContactsHandle),
                              ServerProcess::Json{{"helper", helper}, {"create", true}})
                     .is_null());
    }
    const auto lena = server.control("POST", QStringLiteral("/accounts"),
                                     ServerProcess::Json{{"handle", kKeyHandle.toStdString()},
                                                         {"displayName", "Lena"},
                                                         {"device", "Phone"}});
    m_key = QString::fromStdString(lena.value("recoveryKey", std::string()));
    QVERIFY(!m_key.isEmpty());

    m_app->launch();
    QVERIFY(m_app->waitForHome(AppRoot::Home::Welcome));
}

void TestRecoveryWindow::cleanupTestCase()
{
    m_app.reset();
}

bool TestRecoveryWindow::settled() const
{
    return m_app->waitFor(
        [&] { return !m_app->find(QStringLiteral("pageStack"))->property("busy").toBool(); });
}

bool TestRecoveryWindow::openRecovery()
{
    if (!m_app->waitForShown(QStringLiteral("haveAccountButton")))
        return false;
    m_app->click(m_app->find(QStringLiteral("haveAccountButton")));
    if (!m_app->waitForShown(QStringLiteral("recoveryChoice")) || !settled())
        return false;
    m_app->click(m_app->find(QStringLiteral("recoveryChoice")));
    return m_app->waitForShown(QStringLiteral("recoveryScreen")) && settled();
}

QObject *TestRecoveryWindow::modelOf(const QString &screen) const
{
    return QQmlProperty::read(m_app->find(screen), QStringLiteral("model")).value<QObject *>();
}

QString TestRecoveryWindow::shownCode() const
{
    QObject *model = modelOf(QStringLiteral("contactRecoveryScreen"));
    QObject *progress = model ? model->property("progress").value<QObject *>() : nullptr;
    return progress ? progress->property("code").toString().remove(QLatin1Char(' ')) : QString();
}

void TestRecoveryWindow::typeInto(const QString &field, const QString &text)
{
    m_app->click(AppHarness::findIn(m_app->find(field), QStringLiteral("field")));
    m_app->type(text);
}

void TestRecoveryWindow::contactsRecoveryShowsCheckCode()
{
    QVERIFY(openRecovery());
    m_app->shoot(QStringLiteral("20-recovery-key-empty"));
    typeInto(QStringLiteral("handleField"), kContactsHandle);
    m_app->click(m_app->find(QStringLiteral("segment1")));
    QVERIFY(m_app->waitForShown(QStringLiteral("checkCodeButton")));
    m_app->shoot(QStringLiteral("21-recovery-contacts"));
    m_app->click(m_app->find(QStringLiteral("checkCodeButton")));

    QVERIFY(m_app->waitForShown(QStringLiteral("codePanel"), 15000));
    m_code = shownCode();
    QCOMPARE(m_code.size(), 6);
    // A screen reader reads the code digit by digit.
    QQuickItem *panel = m_app->find(QStringLiteral("codePanel"));
    QStringList digits;
    for (const QChar c : m_code)
        digits << QString(c);
    QCOMPARE(QQmlProperty(panel, QStringLiteral("Accessible.name"), qmlContext(panel)).read().toString(),
             QStringLiteral("Check code: ") + digits.join(QLatin1Char(' ')));
    QVERIFY(m_app->session()->contactRecoveryPending());
    m_app->shoot(QStringLiteral("22-contact-recovery-collecting"));

    for (const char *helper : {"anna", "boris"}) {
        QVERIFY(!m_app->server()
                     .control("POST", QStringLiteral("/accounts/%1/recovery/answer").arg(kContactsHandle),
                              ServerProcess::Json{{"helper", helper},
                                                  {"decision", "approve"},
                                                  {"code", m_code.toStdString()}})
                     .is_null());
    }
    // The next poll, within five seconds, brings the wait.
    QVERIFY(m_app->waitForShown(QStringLiteral("waitNotice"), 15000));
    m_app->shoot(QStringLiteral("23-contact-recovery-waiting"));
}

void TestRecoveryWindow::cancelledRecoveryContinuesFromWelcome()
{
    m_app->click(m_app->find(QStringLiteral("cancelButton")));
    // Cancel closes the page; back on the menu and the welcome screen the recovery is offered.
    QVERIFY(m_app->waitFor(
        [&] { return !AppHarness::shown(m_app->find(QStringLiteral("contactRecoveryScreen"))); }));
    QVERIFY(m_app->waitForShown(QStringLiteral("recoveryScreen")) && settled());
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QVERIFY(m_app->waitForShown(QStringLiteral("recoveryChoice")) && settled());
    QTest::keyClick(m_app->window(), Qt::Key_Escape);
    QVERIFY(m_app->waitForShown(QStringLiteral("continueRecoveryButton")) && settled());
    QVERIFY(m_app->session()->contactRecoveryPending());
    m_app->shoot(QStringLiteral("24-welcome-recovery-in-progress"));

    m_app->click(m_app->find(QStringLiteral("continueRecoveryButton")));
    QVERIFY(m_app->waitForShown(QStringLiteral("waitNotice"), 15000));
    QCOMPARE(shownCode(), m_code);
}

void TestRecoveryWindow::contactsJoinAfterTheWait()
{
    QVERIFY(m_app->server().advance(86400 + 1));
    QVERIFY(m_app->waitForHome(AppRoot::Home::Shell, 20000));
    QVERIFY(m_app->waitForShown(QStringLiteral("sideBar")));
    QCOMPARE(m_app->session()->me()->handle, kContactsHandle);
    QVERIFY(!m_app->session()->contactRecoveryPending());
}

void TestRecoveryWindow::recoveryKeyJoinsAndIsReplaced()
{
    runTask(m_app->session()->signOut());
    QVERIFY(m_app->waitForHome(AppRoot::Home::Welcome));
    QVERIFY(openRecovery());
    // By keyboard: the name, Tab over the two segments into the key, Enter.
    typeInto(QStringLiteral("handleField"), kKeyHandle);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(m_app->window(), Qt::Key_Tab);
    QQuickItem *keyInput =
        AppHarness::findIn(m_app->find(QStringLiteral("keyField")), QStringLiteral("field"));
    QVERIFY(m_app->waitFor([&] { return keyInput->hasActiveFocus(); }));
    m_app->type(m_key.toLower().remove(QLatin1Char('-')));
    QCOMPARE(keyInput->property("text").toString(), m_key);
    QObject *model = modelOf(QStringLiteral("recoveryScreen"));
    QVERIFY(model);
    QVERIFY(m_app->waitFor([&] { return model->property("keyComplete").toBool(); }));
    m_app->shoot(QStringLiteral("25-recovery-key-typed"));
    QTest::keyClick(m_app->window(), Qt::Key_Return);

    // The service replaced the used key; the new one is shown and must be confirmed.
    QVERIFY(m_app->waitForHome(AppRoot::Home::RecoveryKey, 15000));
    const QString replacement = m_app->session()->pendingRecoveryKey().value_or(QString());
    QVERIFY(!replacement.isEmpty() && replacement != m_key);
    QVERIFY(m_app->waitForShown(QStringLiteral("checkField")));
    m_app->shoot(QStringLiteral("26-replacement-key"));
    m_app->click(m_app->find(QStringLiteral("checkField")));
    m_app->type(replacement.right(4));
    QQuickItem *done = m_app->find(QStringLiteral("doneButton"));
    QVERIFY(m_app->waitFor([&] { return done->isEnabled(); }));
    m_app->click(done);
    QVERIFY(m_app->waitForHome(AppRoot::Home::Shell));
    QCOMPARE(m_app->session()->me()->handle, kKeyHandle);
    QVERIFY(!m_app->session()->pendingRecoveryKey());
}

int main(int argc, char *argv[])
{
    // The program's folders and buses are set before anything of Qt reads them.
    QTemporaryDir home;
    AppHarness::prepareEnvironment(home.path());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvi ID"));
    TestRecoveryWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestRecoveryWindow.moc"
