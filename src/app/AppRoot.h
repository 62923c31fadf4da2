#pragma once

#include "ApprovalWatch.h"
#include "api/ApiEnums.h"
#include "push/BackgroundService.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace norvi {

class IdSession;

// What the root of the interface reads: which home view the session calls for, the realtime
// connection, and the failure of the session's first load with a way to try again. Start-up
// makes the one instance and hands it the session; QML reaches it as the singleton IdApp.
class AppRoot : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(IdApp)
    QML_SINGLETON
    Q_PROPERTY(norvi::IdSession *session READ session NOTIFY sessionChanged)
    Q_PROPERTY(norvi::AppRoot::Home home READ home NOTIFY homeChanged)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    // What the connection dot says: "Connected", "Connecting…", "Offline: no network", ..., with
    // the time of the next attempt when one is due. A binding that must follow the language reads
    // L10n.isEn too.
    Q_PROPERTY(QString connectionText READ connectionText NOTIFY connectionChanged)
    // The failure view's second try is running.
    Q_PROPERTY(bool retrying READ retrying NOTIFY homeChanged)
    // Why the settings' service address was refused; empty unless home is ServerRefused.
    Q_PROPERTY(QString serverProblem READ serverProblem NOTIFY homeChanged)
    // The sign-in request watch of the shell; it lives here so that it works with no window.
    Q_PROPERTY(norvi::ApprovalWatch *approvalWatch READ approvalWatch CONSTANT)
    // What start-up hands the pages of this computer's settings: the settings, and the background
    // service that applies them (none until start-up has made it).
    Q_PROPERTY(norvi::AppSettings *settings READ settings NOTIFY servicesChanged)
    Q_PROPERTY(norvi::BackgroundService *background READ background NOTIFY servicesChanged)

public:
    // The view the window shows under its page stack.
    enum class Home
    {
        // The session is still loading.
        Splash,
        // The session's first load failed; the view offers to try again.
        Failed,
        // No account on this device: onboarding.
        Welcome,
        // The device is enrolled but the key that opens its identity is out of reach this run
        // (a locked or silent keyring); the view offers to try again.
        KeyUnavailable,
        // This computer is enrolled with another service than the one the settings name; the
        // view offers to go back to it or to sign out.
        OtherService,
        // The settings name a service address that would expose the device's token (plain http
        // to another computer); nothing was sent and the view says why.
        ServerRefused,
        // A new account's recovery key has not been kept yet.
        RecoveryKey,
        Shell
    };
    Q_ENUM(Home)

    // No default argument: QML then builds its singleton through create(), which hands out the
    // one instance, instead of constructing a second root of its own.
    explicit AppRoot(QObject *parent);
    ~AppRoot() override;

    static AppRoot *instance();
    static void setInstance(AppRoot *root);
    static AppRoot *create(QQmlEngine *, QJSEngine *);

    static Home homeOf(SessionStatus status, bool recoveryKeyPending, bool initFailed);

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    Home home() const;
    bool online() const;
    QString connectionText() const;
    bool initFailed() const { return m_initFailed; }
    bool retrying() const { return m_retrying; }
    ApprovalWatch *approvalWatch() const { return m_watch; }
    AppSettings *settings() const { return m_settings; }
    BackgroundService *background() const { return m_background; }
    void setServices(AppSettings *settings, BackgroundService *background);
    // Start-up found the service address unusable: the window shows text instead of any view
    // that would talk to the service.
    void refuseServer(const QString &text);
    QString serverProblem() const { return m_serverProblem; }

    // Runs the session's first load. A failure is logged by kind only and leaves the root on
    // the failure view instead of the splash; true when the load went through.
    QCoro::Task<bool> initSession();
    // Run once after a load that went through (start-up starts the background service here).
    void setAfterInit(std::function<QCoro::Task<>()> action) { m_afterInit = std::move(action); }

    // The failure view's button: loads again and, when that works, goes on with start-up.
    Q_INVOKABLE void retry();
    // The main window, for the timing traces below.
    void setWindow(QQuickWindow *window) { m_window = window; }
    // Writes "<what> first frame" with the wall time to the norvi.app.timing debug log once the
    // next frame of the main window has been shown (the benchmarks read it).
    Q_INVOKABLE void traceNextFrame(const QString &what);

    // The recovery key screen is done; the key is forgotten and the shell follows.
    Q_INVOKABLE void recoveryKeyShown(int method);

Q_SIGNALS:
    void sessionChanged();
    void homeChanged();
    void onlineChanged();
    void connectionChanged();
    void servicesChanged();
    // The shell came up after this computer joined an existing account (not after creating one);
    // the window says so with a toast.
    void joined();

private:
    QCoro::Task<> retryAsync();
    void update();

    QPointer<IdSession> m_session;
    ApprovalWatch *m_watch;
    QPointer<AppSettings> m_settings;
    QPointer<BackgroundService> m_background;
    QPointer<QQuickWindow> m_window;
    std::function<QCoro::Task<>()> m_afterInit;
    Home m_home = Home::Splash;
    bool m_initFailed = false;
    bool m_retrying = false;
    QString m_serverProblem;
    QMetaObject::Connection m_sessionChanged;
    QMetaObject::Connection m_onlineChanged;
    QMetaObject::Connection m_statusChanged;
};

} // namespace norvi
