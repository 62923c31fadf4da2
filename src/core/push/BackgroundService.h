#pragma once

#include "api/Models.h"
#include "push/SessionLink.h"
#include "push/TrayIconSources.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace norvi {

class AppSettings;
class Autostart;
class Clock;
class DesktopHooks;
class Notifier;
class TrayIcon;
class WindowControl;

// Lets the program live in the background: desktop notifications for sign-in approvals,
// recovery-help requests and the start of a recovery of this account; the window brought to the
// front when a sign-in must be decided; the window's close behaviour; the tray icon and its menu;
// start with the system.
//
// Every step that touches the platform is guarded: a missing or failing service is logged and
// swallowed, never reported to the user and never stops the program. The platform services are
// handed in (start-up picks the real backends, tests hand in fakes); a missing one counts as a
// service that fails.
class BackgroundService : public QObject
{
    Q_OBJECT
public:
    struct Services
    {
        Notifier *notifier = nullptr;
        TrayIcon *tray = nullptr;
        WindowControl *window = nullptr;
        Autostart *autostart = nullptr;
        // Required: the interface language and the close and start-up settings.
        AppSettings *settings = nullptr;
        // Required: the pause after "assist.new" and the time left on an approval run on it.
        Clock *clock = nullptr;
        // Empty: nothing of a session is followed. Start-up hands in sessionLinkOf(session).
        SessionLink session;
        TrayIconSources icon = TrayIconSources::installed();
    };

    explicit BackgroundService(Services services, QObject *parent = nullptr);
    ~BackgroundService() override;

    // Sets up notifications, the window and tray hooks and the realtime subscription, then
    // applies the settings. Runs once; later calls do nothing.
    QCoro::Task<> init();
    // Brings start with the system in line with the setting. A computer that is not enrolled yet
    // gets no registration (a first start writes nothing); one already there stays while the
    // setting is on, and goes when it is off.
    QCoro::Task<> applySettings();
    // The session changed: once the computer is enrolled, start with the system is registered.
    void sessionChanged();
    // A sign-in request to decide: a notification unless the window is in front, and the window
    // brought to the front in every case.
    QCoro::Task<> notifyApproval(Approval approval);
    // The sign-in requests waiting now (expired ones left out), as the shell's watch sees them,
    // and what one notification says of several (the caller counts them in the current
    // language). Sign-in requests have one notification at a time: it names the request while
    // one waits and how many wait while several do, is replaced in place as that changes, and
    // is withdrawn once none waits (or the window is in front).
    void setWaitingApprovals(QList<Approval> waiting, QString manyTitle, QString manyBody);
    // A trusted contact asks for help; a notification unless the window is in front.
    QCoro::Task<> notifyAssist(AssistRequest request);
    // Someone started to recover this account; a notification whether or not the window is in
    // front.
    QCoro::Task<> notifyRecoveryStarted();
    // Restores, shows and focuses the main window.
    // The token is the desktop's leave for the window to come forward (see WindowControl::focus).
    QCoro::Task<> bringToFront(QString activationToken = {});
    // Removes the tray icon and closes the window for good; emits exited().
    void exit();
    // The tray's "Reconnect now": the realtime channel drops its connection or its wait and
    // connects at once.
    void reconnectNow();
    // The tray's tool tip: the program's name and the state of the connection.
    QString toolTip() const;

    // A stable id below 2^30 for a notification, so that all notifications of one request share
    // it and can be withdrawn by it.
    static int idOf(const QString &text);
    // The first icon that can be had: the packaged asset written into the data directory, the
    // development tree's icon, the icon beside the executable; none when all fail.
    static std::optional<QString> trayIconPath(const TrayIconSources &sources);

    bool isStarted() const { return m_started; }
    bool notificationsReady() const { return m_notificationsReady; }
    // The tray icon is set up and on a tray host at this moment.
    bool trayReady() const;
    // Ids of the notifications shown and of the recovery-help requests announced since the last
    // "approval.closed".
    const QSet<int> &shownIds() const { return m_shownIds; }

Q_SIGNALS:
    // The window was closed for good; start-up ends the process on it in case closing a hidden
    // window did not.
    void exited();
    // The user asked to reconnect now (the tray's menu).
    void reconnectAsked();

private:
    friend class DesktopHooks;

    QCoro::Task<> initNotifications();
    QCoro::Task<> initDesktop();
    void listenRealtime();
    void updateToolTip();
    void onRealtimeEvent(const QString &name);
    QCoro::Task<> onAssistNew();
    QCoro::Task<> show(QString body, int id, QString payload, QString title,
                       std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<> clearShown();
    QCoro::Task<> updateWaiting();
    // The notification of the waiting requests, under the id of the one already on screen.
    QCoro::Task<> showWaiting(const Approval &first);
    QCoro::Task<> applyAutostart();
    bool isForeground() const;
    // The program keeps running: hidden to the tray when a tray host holds the icon right now,
    // minimised otherwise.
    void closeToBackground();
    // Starts a step that nobody waits for; a failure is logged to this service's category.
    void detach(QCoro::Task<> task, const char *what);
    QString text(const QString &ru, const QString &en) const;

    Services m_services;
    // The enrolment as applySettings last saw it.
    bool m_appliedEnrolled = false;
    DesktopHooks *m_hooks = nullptr;
    QMetaObject::Connection m_realtimeSubscription;
    QMetaObject::Connection m_statusSubscription;
    // The tool tip last given to the tray.
    QString m_toolTip;
    QSet<int> m_shownIds;
    // The sign-in requests waiting, as last told, with the texts for several of them.
    QList<Approval> m_waiting;
    QString m_manyTitle;
    QString m_manyBody;
    bool m_followsWaiting = false;
    // The one notification of sign-in requests on screen (0: none), and how many it names.
    int m_approvalNote = 0;
    int m_approvalNoteCount = 0;
    int m_lastWaitingCount = 0;
    bool m_started = false;
    bool m_notificationsReady = false;
    // The tray was set up and asked to show the icon; a host may still be missing.
    bool m_traySetUp = false;
};

} // namespace norvi
