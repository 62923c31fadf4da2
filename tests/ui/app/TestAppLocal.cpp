#include "AppHarness.h"
#include "AppRoot.h"
#include "OtherServiceViewModel.h"
#include "ScriptedHttpServer.h"
#include "Startup.h"
#include "state/IdSession.h"
#include "system/AppPaths.h"
#include "system/AppSettings.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QQmlProperty>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>

using namespace norvi;
using namespace norvi::test;

namespace {

const QString kHandle = QStringLiteral("lena");

// An address of this computer that is not loopback, standing for a computer elsewhere on the
// network: a listener there counts every connection that would have left.
QHostAddress outsideAddress()
{
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
            !address.isLinkLocal())
            return address;
    }
    return {};
}

// What reached the log (the program's log file takes the same messages).
QStringList &logged()
{
    static QStringList lines;
    return lines;
}

QtMessageHandler g_previousHandler = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    logged().append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

nlohmann::ordered_json settingsFile()
{
    QFile file(AppPaths::settingsFile());
    if (!file.open(QIODevice::ReadOnly))
        return nlohmann::ordered_json();
    return nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
}

// Every entry below the folder (and the folder) whose mode lets anyone but its owner in.
QStringList openToOthers(const QString &folder)
{
    QStringList open;
    const auto check = [&open](const QString &path) {
        struct stat info
        {};
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && (info.st_mode & 077) != 0)
            open << QStringLiteral("%1 %2").arg(path).arg(info.st_mode & 0777, 0, 8);
    };
    check(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        check(it.next());
    return open;
}

} // namespace

// The program on this computer's side: the files it makes, the service address it accepts, and
// an enrolled computer whose settings were pointed at another service. In a real window against
// the reference service; the steps build on each other in order (one data directory per process).
class TestAppLocal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void remotePlainHttpIsRefusedBeforeAnyRequest();
    void freshStartMakesOwnerOnlyFiles();
    void changedServiceSignsNothingUntilTheUserGoesBack();
    void changedServiceCanBeLeftBySigningOut();
    void cleanupTestCase();

private:
    std::unique_ptr<AppHarness> m_app;
};

void TestAppLocal::initTestCase()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland"))
        QSKIP("needs an X server or a Wayland compositor (scripts/test starts Xvfb)");
    m_app = std::make_unique<AppHarness>();
    QVERIFY2(m_app->serverStarted(), qPrintable(m_app->serverFailure()));
    // After the test library's own handler, which passes every message on as before.
    g_previousHandler = qInstallMessageHandler(keepMessage);
}

void TestAppLocal::cleanupTestCase()
{
    m_app.reset();
}

// settings.json names a plain http address of another computer: the window says why nothing
// happens, and not one connection reaches that address.
void TestAppLocal::remotePlainHttpIsRefusedBeforeAnyRequest()
{
    const QHostAddress outside = outsideAddress();
    if (outside.isNull())
        QSKIP("this computer has no address but loopback");
    QTcpServer listener;
    QVERIFY(listener.listen(outside));
    int connections = 0;
    connect(&listener, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = listener.nextPendingConnection()) {
            ++connections;
            socket->abort();
            socket->deleteLater();
        }
    });
    const QString address = QStringLiteral("http://%1:%2").arg(outside.toString()).arg(listener.serverPort());

    m_app->setServerAddress(address);
    const auto back = qScopeGuard([this] {
        m_app->quit();
        m_app->setServerAddress(std::nullopt);
    });
    m_app->launch();
    QVERIFY(m_app->waitForHome(AppRoot::Home::ServerRefused));
    QVERIFY(m_app->waitForShown(QStringLiteral("serverRefusedText")));
    const QString text =
        QQmlProperty::read(m_app->find(QStringLiteral("serverRefusedText")), QStringLiteral("text"))
            .toString();
    QVERIFY2(text.contains(address) && text.contains(QStringLiteral("not secure")), qPrintable(text));
    QVERIFY(!m_app->session());
    m_app->shoot(QStringLiteral("local-01-server-refused"));

    // The log says so too.
    QVERIFY2(std::any_of(logged().cbegin(), logged().cend(),
                         [&](const QString &line) {
                             return line.contains(QStringLiteral("in settings.json is refused")) &&
                                    line.contains(address);
                         }),
             qPrintable(logged().join(QLatin1Char('\n'))));
    QCoreApplication::processEvents();
    QCOMPARE(connections, 0);
}

// Whatever the umask, everything the program keeps is its user's own: the data directory, the
// settings, the instance lock, the device identity, the tray icon and the log.
void TestAppLocal::freshStartMakesOwnerOnlyFiles()
{
    m_app->launch();
    QVERIFY(m_app->waitForHome(AppRoot::Home::Welcome));
    QVERIFY(m_app->signUp(QStringLiteral("Lena"), kHandle));
    // A setting changed, so the program writes the file itself.
    AppSettings::instance().setRequireUnlock(true);
    QVERIFY(QFile::exists(QDir(AppPaths::dataDir()).filePath(QStringLiteral("device.bin"))));
    QVERIFY(QFile::exists(QDir(AppPaths::dataDir()).filePath(QStringLiteral("instance.lock"))));
    QCOMPARE(openToOthers(AppPaths::dataDir()), QStringList());
    QCOMPARE(openToOthers(AppPaths::logDir()), QStringList());
}

// The settings now name another service than the one this computer is enrolled with: the
// window says so, the other service gets nothing (no token request, no proof), and going back
// writes the enrolled service to the settings and signs in as before.
void TestAppLocal::changedServiceSignsNothingUntilTheUserGoesBack()
{
    const QString enrolled = m_app->server().url().toString();
    m_app->quit();
    ScriptedHttpServer other;
    QVERIFY(other.listen());
    m_app->setServerAddress(other.url().toString());
    m_app->launch();
    QVERIFY(m_app->waitForHome(AppRoot::Home::OtherService));
    QVERIFY(m_app->waitForShown(QStringLiteral("otherServiceTitle")));
    QCOMPARE(QQmlProperty::read(m_app->find(QStringLiteral("otherServiceTitle")), QStringLiteral("text"))
                 .toString(),
             QStringLiteral("This computer is enrolled with a different Norvi ID service"));
    auto *model = qobject_cast<OtherServiceViewModel *>(m_app->objectOf(QStringLiteral("otherService")));
    QVERIFY(model);
    QCOMPARE(model->state(), OtherServiceViewModel::State::Choosing);
    QVERIFY(m_app->find(QStringLiteral("goBackButton"))->hasActiveFocus());
    QVERIFY(!m_app->find(QStringLiteral("createButton")));
    m_app->shoot(QStringLiteral("local-02-other-service"));
    QCoreApplication::processEvents();
    QCOMPARE(other.requests().size(), 0);

    QTest::keyClick(m_app->window(), Qt::Key_Space);
    QVERIFY(m_app->waitForHome(AppRoot::Home::Shell));
    QVERIFY(m_app->waitFor([&] { return m_app->root()->online(); }, 15000));
    QCOMPARE(QString::fromStdString(settingsFile().value("server", std::string())), enrolled);
    QCOMPARE(AppSettings::instance().server(), std::optional<QString>(enrolled));
    QCOMPARE(other.requests().size(), 0);
}

// Signing out from that view removes the device on the service it is enrolled with, never by
// asking the other one.
void TestAppLocal::changedServiceCanBeLeftBySigningOut()
{
    const QString deviceId = m_app->session()->identity()->deviceId;
    m_app->quit();
    ScriptedHttpServer other;
    QVERIFY(other.listen());
    m_app->setServerAddress(other.url().toString());
    m_app->launch();
    QVERIFY(m_app->waitForHome(AppRoot::Home::OtherService));
    auto *model = qobject_cast<OtherServiceViewModel *>(m_app->objectOf(QStringLiteral("otherService")));
    QVERIFY(model);
    m_app->click(m_app->find(QStringLiteral("otherServiceSignOutButton")));
    // Asked first: this service cannot say whether the account has another device.
    QVERIFY(m_app->waitForShown(QStringLiteral("confirmButton")));
    m_app->click(m_app->find(QStringLiteral("confirmButton")));
    QVERIFY(m_app->waitForHome(AppRoot::Home::Welcome));
    QVERIFY(!QFile::exists(QDir(AppPaths::dataDir()).filePath(QStringLiteral("device.bin"))));
    QCOMPARE(other.requests().size(), 0);
    // Removed on the service it belongs to, by this device itself.
    bool removed = false;
    for (const auto &device : m_app->server()
                                  .control("GET", QStringLiteral("/accounts/") + kHandle)
                                  .value("devices", nlohmann::ordered_json::array())) {
        if (device.value("id", std::string()) == deviceId.toStdString())
            removed = device.value("removed", false);
    }
    QVERIFY(removed);
    // The settings still name what the user put there.
    QCOMPARE(AppSettings::instance().server(), std::optional<QString>(other.url().toString()));
}

int main(int argc, char *argv[])
{
    // A permissive umask, as many desktops set; NORVI_TEST_UMASK (octal) picks another.
    bool ok = false;
    const int mask = qEnvironmentVariable("NORVI_TEST_UMASK", QStringLiteral("022")).toInt(&ok, 8);
    ::umask(mode_t(ok ? mask : 022));
    QTemporaryDir home;
    AppHarness::prepareEnvironment(home.path());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvi ID"));
    TestAppLocal test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestAppLocal.moc"
