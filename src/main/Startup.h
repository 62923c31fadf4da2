#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QQmlApplicationEngine;
class QQuickWindow;

namespace norvi {

class AppRoot;
class BackgroundService;
class Dpapi;
class HttpNorviApi;
class IdSession;
struct DesktopServices;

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

    // Runs the steps after the settings are loaded; ends the process when the window goes.
    QCoro::Task<> run(QStringList arguments);

Q_SIGNALS:
    // The program should end with this code.
    void quit(int code);

private:
    QCoro::Task<> startBackground();

    std::unique_ptr<DesktopServices> m_desktop;
    std::unique_ptr<Dpapi> m_dpapi;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<HttpNorviApi> m_api;
    std::unique_ptr<IdSession> m_session;
    std::unique_ptr<AppRoot> m_root;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<BackgroundService> m_background;
    QQuickWindow *m_window = nullptr;
};

} // namespace norvi
