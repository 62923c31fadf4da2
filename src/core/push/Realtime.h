#pragma once

#include <QDateTime>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>

class QWebSocket;

namespace norvi {

class Clock;
class ClockTimer;
class NorviApi;
class RandomSource;

// The one authenticated websocket to the identity service while the device is enrolled. Every
// text message that carries an "event" name is published on eventReceived(); the channel never
// interprets an event itself. A broken connection is retried after 1, 2, 4, 8, 16, 32 and then
// every 60 seconds, each shortened by up to a quarter at random so that many clients dropped at
// once do not come back in step. Every successful connection publishes "resync"; the sequence
// starts again from one second only once a connection has held for 30 seconds, so a peer that
// accepts and drops at once is not hammered every second. When the service
// refuses the device ("DEVICE_REVOKED" or "BAD_SIGNATURE" while connecting) the channel publishes
// "device.revoked" and stays idle until started again.
//
// Qt WebSockets has no handshake limit and no keep-alive of its own, so both run here on the
// injected clock: a handshake unfinished after 20 seconds is aborted, and a ping goes out every
// 25 seconds; a ping left unanswered for 10 seconds ends the connection, so a socket that died
// while it looked open (the computer slept, the network went away) is noticed within 35 seconds
// at most. A message or frame over 64 KiB ends the connection too: no event comes near that.
class Realtime : public QObject
{
    Q_OBJECT
    Q_PROPERTY(norvi::Realtime::State state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool online READ isOnline NOTIFY onlineChanged)
    Q_PROPERTY(norvi::Realtime::Offline offline READ offline NOTIFY statusChanged)
    Q_PROPERTY(QDateTime nextAttempt READ nextAttempt NOTIFY statusChanged)

public:
    // idle: not wanted (or refused); connecting: a token or handshake is on its way; online: a
    // connection is open; waiting: a retry is pending; held: wanted, but nothing is tried because
    // the computer is going to sleep or the system reports no network.
    enum class State
    {
        idle,
        connecting,
        online,
        waiting,
        held,
    };
    Q_ENUM(State)

    // Why the channel is not online, as far as it can tell: none while online or idle (and
    // before the first attempt failed); noNetwork while the system reports no network;
    // unreachable when the service did not answer; proxyRefused when a proxy on the way turned
    // the connection down (or asked for credentials it did not get); networkSignIn when
    // something other than the service answered (a captive portal's page or certificate).
    enum class Offline
    {
        none,
        noNetwork,
        unreachable,
        proxyRefused,
        networkSignIn,
    };
    Q_ENUM(Offline)

    // What the channel needs from the service client. token() may run the challenge exchange and
    // fails with ApiException; rejectToken() is told the token that the websocket handshake
    // refused, so that the next attempt exchanges a fresh one.
    struct Access
    {
        std::function<QCoro::Task<QString>()> token;
        std::function<QUrl()> address;
        std::function<void(const QString &rejected)> rejectToken;
        // The proxy the socket is opened with; the system's configuration when empty.
        std::function<QNetworkProxy()> proxy;
        // Readies each new socket before it connects (the proxy's credentials); may be empty.
        std::function<void(QWebSocket &)> prepare;
    };

    struct Options
    {
        std::chrono::milliseconds handshakeTimeout{std::chrono::seconds(20)};
        std::chrono::milliseconds pingInterval{std::chrono::seconds(25)};
        // How long a ping may go unanswered before the connection counts as dead.
        std::chrono::milliseconds pongTimeout{std::chrono::seconds(10)};
        // How long stop() waits for the closing handshake before it drops the connection.
        std::chrono::milliseconds closeTimeout{std::chrono::seconds(5)};
        // How long a connection must hold before the back-off starts again from one second.
        std::chrono::milliseconds stableAfter{std::chrono::seconds(30)};
        qint64 maxMessageBytes = 64 * 1024;
        // The jitter of the retry delays; the system's generator when none is given.
        RandomSource *random = nullptr;
    };

    // The client's device token and websocket address.
    static Access accessOf(NorviApi &api);

    Realtime(NorviApi &api, Clock &clock, RandomSource &random, QObject *parent = nullptr);
    // The same, with the system's generator for the jitter.
    Realtime(NorviApi &api, Clock &clock, QObject *parent = nullptr);
    Realtime(Access access, Clock &clock, Options options, QObject *parent = nullptr);
    ~Realtime() override;

    // Wants the channel and connects at once, unless it is wanted already. Returns immediately.
    void start();
    // No longer wants the channel: cancels a pending retry, drops a connection attempt and closes
    // an open connection, waiting for the close. Ends idle and offline.
    QCoro::Task<> stop();

    // Drops the connection or the attempt under way at once, without a word to the peer, and
    // connects again with no delay; the back-off starts again from one second. For a connection
    // that may have died unnoticed: the computer woke up, the network changed. Does nothing while
    // idle; while held for sleep it ends the hold, while there is no network it stays held.
    void reconnectNow();
    // The computer is going to sleep: the connection is closed politely (the closing frame is
    // written at once; the peer's answer is not waited for) and nothing is tried until
    // reconnectNow(). Does nothing while idle.
    void suspend();
    // The system's word on the network. Without one (down never reported) nothing changes. While
    // it is down the channel is held: no attempt, no retry; when it comes back the channel
    // connects at once.
    void setNetworkDown(bool down);
    bool isNetworkDown() const { return m_networkDown; }

    State state() const { return m_state; }
    bool isOnline() const { return m_state == State::online; }
    // Between start() and stop(), unless the service refused the device.
    bool isRunning() const { return m_state != State::idle; }
    Offline offline() const;
    // When the pending retry is due; invalid when none is pending.
    QDateTime nextAttempt() const { return m_state == State::waiting ? m_nextAttempt : QDateTime(); }
    // The number of connections opened so far.
    int connectionCount() const { return m_connections; }

Q_SIGNALS:
    // One event name; delivered from the event loop, never from inside start() or stop(). A name
    // published while nobody is connected is lost.
    void eventReceived(const QString &name);
    void stateChanged(norvi::Realtime::State state);
    // Follows the state: true exactly while it is online.
    void onlineChanged(bool online);
    // The state, the reason for being offline or the time of the next attempt changed.
    void statusChanged();

private:
    QCoro::Task<> connectChannel();
    void openSocket(const QString &token);
    void onConnected();
    void onMessage(const QString &text);
    void onPingDue();
    void onPongOverdue();
    // The socket ended or failed; tokenRejected when the service turned down its token.
    void onSocketEnded(QWebSocket *socket, bool tokenRejected);
    // Lets go of the current socket without a word to it: the channel stops hearing from it.
    QWebSocket *detachSocket();
    void releaseSocket();
    void lost();
    void setState(State state);
    void setFailure(Offline failure);
    // Starts a connection attempt now, as a new generation.
    void connectNow();
    std::chrono::milliseconds nextDelay();
    void publish(const QString &name);

    Access m_access;
    Clock &m_clock;
    Options m_options;
    ClockTimer *m_retryTimer = nullptr;
    ClockTimer *m_handshakeTimer = nullptr;
    ClockTimer *m_pingTimer = nullptr;
    ClockTimer *m_pongTimer = nullptr;
    ClockTimer *m_stableTimer = nullptr;
    QPointer<QWebSocket> m_socket;
    // The token the current socket was opened with; handed back when the service rejects it.
    QString m_socketToken;
    int m_backoffStep = 0;
    State m_state = State::idle;
    bool m_awaitingPong = false;
    bool m_sleeping = false;
    bool m_networkDown = false;
    // What the last attempt ran into; none once a connection opens.
    Offline m_failure = Offline::none;
    QDateTime m_nextAttempt;
    int m_connections = 0;
    // Raised by stop(), so that a connect that was waiting when it ran gives up when it resumes.
    quint64 m_generation = 0;
};

} // namespace norvi
