#pragma once

#include "AppRoot.h"
#ifndef Q_OS_WIN
#include "DBusDaemon.h"
#endif
#include "ServerProcess.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace norvi {
class Startup;
class IdSession;
} // namespace norvi

namespace norvi::test {

// The real program in this process: the same start-up as norvi-id, against the reference service
// on loopback, with its data directory and key file in a temporary folder. The environment must
// be prepared (prepareEnvironment) before the QApplication exists.
class AppHarness
{
public:
    // Points the program's folders into `root` and keeps it off any session bus, so no keyring
    // prompt or desktop notification can reach the machine running the tests.
    static void prepareEnvironment(const QString &root);

    AppHarness();
    ~AppHarness();

    bool serverStarted() const { return m_serverStarted; }
    QString serverFailure() const { return m_server.failure(); }
    ServerProcess &server() { return m_server; }

    // Starts the program as from the command line, the settings naming the service (the
    // reference service unless another address is set).
    void launch(const QStringList &arguments = {});
    void setServerAddress(std::optional<QString> address) { m_serverAddress = std::move(address); }
    // Makes an account from the welcome screen's state directly (the onboarding screens have
    // walks of their own), keeps its recovery key, and waits for the shell to be online.
    bool signUp(const QString &name, const QString &handle);
    // Ends the program's objects as at exit; the data on disk stays.
    void quit();

    QQuickWindow *window() const;
    Startup *startup() const { return m_startup.get(); }
    IdSession *session() const;
    AppRoot *root() const;
    AppRoot::Home home() const;

    QQuickItem *find(const QString &objectName) const;
    // The object a QML property of the named item holds (a page's view model, say); null when
    // there is no such item or property.
    QObject *objectOf(const QString &objectName, const char *property = "model") const;
    // The first item of that name below `parent` (itself included).
    static QQuickItem *findIn(QQuickItem *parent, const QString &objectName);
    // The item is on screen: it and all its ancestors are visible, and it has a size.
    static bool shown(QQuickItem *item);
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000) const;
    bool waitForShown(const QString &objectName, int timeoutMs = 10000) const;
    bool waitForHome(AppRoot::Home home, int timeoutMs = 10000) const;

    void click(QQuickItem *item) const;
    void type(const QString &text) const;

    // Screenshots of the window as it is, in both languages and at the widths given (719, 720 and
    // 1100 px unless told), into NORVI_SCREENSHOT_DIR when set. Restores the language and the size.
    void shoot(const QString &step, const QList<int> &widths = {719, 720, 1100});

private:
    static QString &systemBusSocket();

    QTemporaryDir m_dir;
#ifndef Q_OS_WIN
    // A system bus of the harness's own without polkit on it, so user verification counts as not
    // supported on every machine (a machine without any system bus could not ask right now).
    // Windows has no system bus: there verification is the platform's own.
    DBusDaemon m_systemBus;
#endif
    ServerProcess m_server;
    bool m_serverStarted = false;
    std::optional<QString> m_serverAddress;
    std::unique_ptr<Startup> m_startup;
};

} // namespace norvi::test
