#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "system/AppLink.h"

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QQmlApplicationEngine;
class QQuickWindow;

namespace norvi {

class AppRoot;
class LinkInbox;
class BackgroundService;
class Dpapi;
class HttpNorviApi;
class IdSession;
class SingleInstance;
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

    QQuickWindow *window() const { return m_window; }
    SingleInstance *instance() const { return m_instance.get(); }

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
    void onLaterLaunch(const InstanceMessage &message);
    // The last well-formed link among the arguments; the others are logged and dropped.
    static std::optional<AppLink> linkIn(const QStringList &arguments);
    void openLink(const AppLink &link);

    // First, so it goes last: a new launch finds the lock free only once all else has gone.
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<DesktopServices> m_desktop;
    std::unique_ptr<Dpapi> m_dpapi;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<HttpNorviApi> m_api;
    std::unique_ptr<IdSession> m_session;
    std::unique_ptr<AppRoot> m_root;
    std::unique_ptr<LinkInbox> m_links;
    std::optional<AppLink> m_earlyLink;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<BackgroundService> m_background;
    QQuickWindow *m_window = nullptr;
};

} // namespace norvi
