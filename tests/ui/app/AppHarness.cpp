#include "AppHarness.h"

#include "AppRoot.h"
#include "RunTask.h"
#include "Startup.h"
#include "state/Enrollment.h"
#include "state/IdSession.h"
#include "support/QuickItems.h"
#include "system/AppPaths.h"
#include "system/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlProperty>
#include <QTest>

#include <nlohmann/json.hpp>

namespace norvi::test {

using testing::findItems;

void AppHarness::prepareEnvironment(const QString &root)
{
    QDir().mkpath(root + QStringLiteral("/data"));
    QDir().mkpath(root + QStringLiteral("/config"));
    qputenv("LOCALAPPDATA", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/norvi-test-bus");
    // The system bus the harness starts (without polkit on it): its address is fixed here, before
    // anything in the process can first look for a system bus.
    QDir().mkpath(root + QStringLiteral("/system-bus"));
    systemBusSocket() = root + QStringLiteral("/system-bus/socket");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") + systemBusSocket()));
}

QString &AppHarness::systemBusSocket()
{
    static QString socket;
    return socket;
}

AppHarness::AppHarness()
{
#ifndef Q_OS_WIN
    const QString socket = systemBusSocket();
    const QString failure = socket.isEmpty() ? QStringLiteral("prepareEnvironment did not run")
                                             : m_systemBus.start(QFileInfo(socket).absolutePath(), socket);
    if (!failure.isEmpty())
        qWarning("no system bus of the harness's own (%s); user verification may count as unavailable",
                 qPrintable(failure));
#endif
    m_serverStarted = m_server.start({QStringLiteral("--signin-ttl"), QStringLiteral("120")});
}

AppHarness::~AppHarness()
{
    quit();
}

void AppHarness::launch(const QStringList &arguments)
{
    if (!AppPaths::isInitialized()) {
        AppPaths::init();
        Startup::prepareInterface();
    }
    // The settings file names the service of this run; the language and the rest stay as the
    // user left them.
    QFile file(AppPaths::settingsFile());
    nlohmann::ordered_json settings = nlohmann::ordered_json::object();
    if (file.open(QIODevice::ReadOnly)) {
        settings = nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
        if (!settings.is_object()) {
            settings = nlohmann::ordered_json::object();
        }
        file.close();
    }
    if (!settings.contains("locale")) {
        settings["locale"] = "en";
    }
    settings["server"] = m_serverAddress.value_or(m_server.url().toString()).toStdString();
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QByteArray::fromStdString(settings.dump(2)));
        file.close();
    }
    AppSettings::instance().load();
    m_startup = std::make_unique<Startup>();
    // The program in this process is the one instance for the data directory, as norvi-id would be.
    if (m_startup->claimInstance(QStringList{QStringLiteral("norvi-id")} + arguments))
        qWarning("another instance holds the test's data directory");
    m_startup->run(QStringList{QStringLiteral("norvi-id")} + arguments);
}

void AppHarness::quit()
{
    m_startup.reset();
    // Deferred deletions of the views go before the next start.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickWindow *AppHarness::window() const
{
    return m_startup ? m_startup->window() : nullptr;
}

IdSession *AppHarness::session() const
{
    return IdSession::instance();
}

AppRoot *AppHarness::root() const
{
    return AppRoot::instance();
}

AppRoot::Home AppHarness::home() const
{
    // Without a root nothing but the splash can be on screen.
    return root() ? root()->home() : AppRoot::Home::Splash;
}

QQuickItem *AppHarness::find(const QString &objectName) const
{
    QQuickWindow *w = window();
    if (!w) {
        return nullptr;
    }
    // The visible one wins: views that fade out keep their names for a moment.
    const auto found = findItems(w->contentItem(), objectName);
    for (QQuickItem *item : found) {
        if (shown(item)) {
            return item;
        }
    }
    return found.isEmpty() ? nullptr : found.first();
}

QQuickItem *AppHarness::findIn(QQuickItem *parent, const QString &objectName)
{
    if (!parent) {
        return nullptr;
    }
    const auto found = findItems(parent, objectName);
    return found.isEmpty() ? nullptr : found.first();
}

bool AppHarness::shown(QQuickItem *item)
{
    if (!item || item->width() <= 0 || item->height() <= 0) {
        return false;
    }
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0.0) {
            return false;
        }
    }
    return true;
}

bool AppHarness::waitFor(const std::function<bool()> &condition, int timeoutMs) const
{
    return QTest::qWaitFor(condition, timeoutMs);
}

QObject *AppHarness::objectOf(const QString &objectName, const char *property) const
{
    QQuickItem *item = find(objectName);
    return item ? QQmlProperty::read(item, QString::fromLatin1(property)).value<QObject *>() : nullptr;
}

bool AppHarness::signUp(const QString &name, const QString &handle)
{
    if (!session())
        return false;
    runTask(session()->enrollment().createAccount(name, std::nullopt, handle));
    root()->recoveryKeyShown(0);
    return waitForHome(AppRoot::Home::Shell) && waitFor([&] { return root()->online(); }, 15000);
}

bool AppHarness::waitForHome(AppRoot::Home wanted, int timeoutMs) const
{
    return waitFor([&] { return home() == wanted; }, timeoutMs);
}

bool AppHarness::waitForShown(const QString &objectName, int timeoutMs) const
{
    return waitFor([&] { return shown(find(objectName)); }, timeoutMs);
}

void AppHarness::click(QQuickItem *item) const
{
    if (!item || !window()) {
        return;
    }
    testing::clickOn(*window(), item);
}

void AppHarness::type(const QString &text) const
{
    testing::typeText(window(), text);
}

void AppHarness::shoot(const QString &step, const QList<int> &widths)
{
    QQuickWindow *w = window();
    if (!w || !w->isVisible()) {
        return;
    }
    // saveScreenshot waits for a still window: a cross-fade between home views or a page sliding
    // in ends first, and after a resize the layout and a frame at the new size.
    AppSettings &settings = AppSettings::instance();
    const QString locale = settings.locale();
    const QSize size = w->size();
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ru")}) {
        settings.setLocale(language);
        for (int width : widths) {
            w->resize(width, size.height());
            if (!waitFor([&] { return w->width() == width; }, 2000))
                qWarning("screenshot %s: the window stayed %d wide", qPrintable(step), w->width());
            testing::saveScreenshot(*w, QStringLiteral("%1-%2-%3").arg(step, language).arg(width));
        }
    }
    settings.setLocale(locale);
    w->resize(size);
    if (!waitFor([&] { return w->size() == size; }, 2000) || !testing::waitUntilStill(*w))
        qWarning("screenshot %s: the window did not settle back at its size", qPrintable(step));
}

} // namespace norvi::test
