#pragma once

#include "system/AppLink.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QQuickWindow;

namespace norvi {

class ProxyCredentials;

class AppRoot;
class LinkInbox;
class BackgroundService;
class ConnectionWatch;
class SleepJump;
class Dpapi;
class HttpNorviApi;
class IdSession;
class SingleInstance;
class WindowHost;
struct DesktopServices;
struct InstanceMessage;

// The program's start-up and everything it makes that lives as long as the process.
class Startup : public QObject
{
    Q_OBJECT
public:
    // The identity service used when the settings name none.
    static constexpr const char *kDefaultServer = "https://id.norvi.com";

    Startup();
    // Fonts and the application font; once per process, before the first window.
    static void prepareInterface();

    ~Startup() override;

    // "--minimized" counts only as a whole argument, spelled exactly so.
    static bool minimizedStart(const QStringList &arguments);
    // The "server" setting when it is set, else the built-in default.
    static QUrl baseUrl(const std::optional<QString> &server);

    // The main window while there is one: none before it is first shown and none after it has
    // stayed hidden for a while.
    QQuickWindow *window() const;
    WindowHost *windowHost() const { return m_host.get(); }
    SingleInstance *instance() const { return m_instance.get(); }
    // The session, once the service address has been accepted; nullptr before.
    IdSession *session() const { return m_session.get(); }

    // Makes this process the one program for the data directory (AppPaths must be initialised),
    // or hands the launch to the program already running. A value: end the process with it now.
    std::optional<int> claimInstance(const QStringList &arguments);

    // Runs the steps after the settings are loaded; ends the process when the window goes.
    QCoro::Task<> run(QStringList arguments);

Q_SIGNALS:
    // The program should end with this code.
    void quit(int code);

private:
    QCoro::Task<> startBackground();
    void prepareProxyCredentials();
    void watchConnection();
    bool prepareWindow(bool minimized);
    bool showWindow();
    static std::optional<std::chrono::milliseconds> releaseDelayOverride();
    void onLaterLaunch(const InstanceMessage &message);
    // The last well-formed link among the arguments; the others are logged and dropped.
    static std::optional<AppLink> linkIn(const QStringList &arguments);
    void openLink(const AppLink &link);

    // First, so it goes last: a new launch finds the lock free only once all else has gone.
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<DesktopServices> m_desktop;
    std::unique_ptr<Dpapi> m_dpapi;
    // Outlives the manager and the client that ask it.
    std::unique_ptr<ProxyCredentials> m_proxyCredentials;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<HttpNorviApi> m_api;
    std::unique_ptr<IdSession> m_session;
    std::unique_ptr<SleepJump> m_sleepJump;
    std::unique_ptr<ConnectionWatch> m_connectionWatch;
    std::unique_ptr<AppRoot> m_root;
    std::unique_ptr<WindowHost> m_host;
    std::unique_ptr<LinkInbox> m_links;
    std::optional<AppLink> m_earlyLink;
    std::unique_ptr<BackgroundService> m_background;
};

} // namespace norvi
