#pragma once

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

// The one authenticated websocket to the identity service while the device is enrolled. Every
// text message that carries an "event" name is published on eventReceived(); the channel never
// interprets an event itself. A broken connection is retried after 1, 2, 4, 8, 16, 32 and then
// every 60 seconds; a successful connection resets that and publishes "resync". When the service
// refuses the device ("DEVICE_REVOKED" or "BAD_SIGNATURE" while connecting) the channel publishes
// "device.revoked" and stays idle until started again.
//
// Qt WebSockets has no handshake limit and no keep-alive of its own, so both run here on the
// injected clock: a handshake unfinished after 20 seconds is aborted, and a ping goes out every
// 25 seconds; a ping still unanswered when the next one is due ends the connection.
class Realtime : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool online READ isOnline NOTIFY onlineChanged)

public:
    // idle: not wanted (or refused); connecting: a token or handshake is on its way; online: a
    // connection is open; waiting: a retry is pending.
    enum class State
    {
        idle,
        connecting,
        online,
        waiting,
    };
    Q_ENUM(State)

    // What the channel needs from the service client. token() may run the challenge exchange and
    // fails with ApiException; rejectToken() is told the token that the websocket handshake
    // refused, so that the next attempt exchanges a fresh one.
    struct Access
    {
        std::function<QCoro::Task<QString>()> token;
        std::function<QUrl()> address;
        std::function<void(const QString &rejected)> rejectToken;
    };

    struct Options
    {
        std::chrono::milliseconds handshakeTimeout{std::chrono::seconds(20)};
        std::chrono::milliseconds pingInterval{std::chrono::seconds(25)};
        // How long stop() waits for the closing handshake before it drops the connection.
        std::chrono::milliseconds closeTimeout{std::chrono::seconds(5)};
    };

    // The client's device token and websocket address.
    static Access accessOf(NorviApi &api);

    Realtime(NorviApi &api, Clock &clock, QObject *parent = nullptr);
    Realtime(Access access, Clock &clock, Options options, QObject *parent = nullptr);
    ~Realtime() override;

    // Wants the channel and connects at once, unless it is wanted already. Returns immediately.
    void start();
    // No longer wants the channel: cancels a pending retry, drops a connection attempt and closes
    // an open connection, waiting for the close. Ends idle and offline.
    QCoro::Task<> stop();

    bool isOnline() const { return m_online; }
    State state() const;
    // Between start() and stop(), unless the service refused the device.
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    // One event name; delivered from the event loop, never from inside start() or stop(). A name
    // published while nobody is connected is lost.
    void eventReceived(const QString &name);
    void onlineChanged(bool online);

private:
    QCoro::Task<> connectChannel();
    void openSocket(const QString &token);
    void onConnected();
    void onMessage(const QString &text);
    void onPingDue();
    // The socket ended or failed; tokenRejected when the service turned down its token.
    void onSocketEnded(QWebSocket *socket, bool tokenRejected);
    // Lets go of the current socket without a word to it: the channel stops hearing from it.
    QWebSocket *detachSocket();
    void releaseSocket();
    void lost();
    void setOnline(bool online);
    void publish(const QString &name);

    Access m_access;
    Clock &m_clock;
    Options m_options;
    ClockTimer *m_retryTimer = nullptr;
    ClockTimer *m_handshakeTimer = nullptr;
    ClockTimer *m_pingTimer = nullptr;
    QPointer<QWebSocket> m_socket;
    // The token the current socket was opened with; handed back when the service rejects it.
    QString m_socketToken;
    int m_backoffStep = 0;
    bool m_running = false;
    bool m_online = false;
    bool m_fetchingToken = false;
    bool m_awaitingPong = false;
    // Raised by stop(), so that a connect that was waiting when it ran gives up when it resumes.
    quint64 m_generation = 0;
};

} // namespace norvi
