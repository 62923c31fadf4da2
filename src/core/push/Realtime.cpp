#include "Realtime.h"

#include "RealtimeEvent.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "api/NorviApi.h"
#include "api/http/ProxySetting.h"
#include "api/http/WireJson.h"
#include "system/ServerAddress.h"
#include "time/Clock.h"

#include "RandomSource.h"

#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QWebSocket>

#include <QCoroSignal>

#include <algorithm>

namespace norvi {

namespace {

Q_LOGGING_CATEGORY(lcRealtime, "norvi.realtime")

constexpr int maxBackoffStep = 6;
constexpr std::chrono::seconds maxBackoffDelay{60};
// The reference service upgrades first and then closes a socket whose token it does not accept
// with this code. A plain number: 4401 lies outside Qt's close-code enumeration.
constexpr int closeUnauthorized = 4401;

bool isRefusal(const QString &code)
{
    return code == ErrorCode::deviceRevoked || code == ErrorCode::badSignature;
}

// Qt WebSockets reports a handshake answered with anything but 101 only through its error text
// ("... Unhandled http status code: 401 (Unauthorized)."), so the status is read from there.
bool isUnauthorizedHandshake(const QWebSocket &socket, QAbstractSocket::SocketError error)
{
    static const QRegularExpression status(QStringLiteral("\\bstatus code: 401\\b"));
    return error == QAbstractSocket::ConnectionRefusedError && status.match(socket.errorString()).hasMatch();
}

// What a failed socket says about the way to the service.
Realtime::Offline failureOf(const QWebSocket &socket, QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return Realtime::Offline::proxyRefused;
    case QAbstractSocket::SslHandshakeFailedError:
        // A certificate that is not the service's: something on the network stands in between.
        return Realtime::Offline::networkSignIn;
    default:
        break;
    }
    // The handshake was answered, but not by the service: a page that redirects or greets
    // (a captive portal) instead of switching protocols.
    static const QRegularExpression status(QStringLiteral("\\bstatus code: ([123]\\d\\d)\\b"));
    if (error == QAbstractSocket::ConnectionRefusedError && status.match(socket.errorString()).hasMatch())
        return Realtime::Offline::networkSignIn;
    // Through a proxy, a connection refused or lost before the handshake was the proxy's.
    const bool plainFailure =
        error == QAbstractSocket::ConnectionRefusedError || error == QAbstractSocket::HostNotFoundError ||
        error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::SocketTimeoutError;
    if (plainFailure && ProxySetting::goesThroughProxy(socket.proxy(), socket.requestUrl()))
        return Realtime::Offline::proxyRefused;
    return Realtime::Offline::unreachable;
}

Realtime::Offline failureOf(const QString &code)
{
    if (code == ErrorCode::proxyRefused)
        return Realtime::Offline::proxyRefused;
    if (code == ErrorCode::networkSignIn)
        return Realtime::Offline::networkSignIn;
    return Realtime::Offline::unreachable;
}

} // namespace

Realtime::Access Realtime::accessOf(NorviApi &api)
{
    return Access{
        [&api] { return api.deviceToken(); },
        [&api] { return api.wsUri(); },
        [&api](const QString &rejected) { api.invalidateToken(rejected); },
        [&api] { return api.socketProxy(); },
        [&api](QWebSocket &socket) { api.prepareSocket(socket); },
    };
}

namespace {

Realtime::Options withRandom(RandomSource &random)
{
    Realtime::Options options;
    options.random = &random;
    return options;
}

} // namespace

Realtime::Realtime(NorviApi &api, Clock &clock, RandomSource &random, QObject *parent)
    : Realtime(accessOf(api), clock, withRandom(random), parent)
{}

Realtime::Realtime(NorviApi &api, Clock &clock, QObject *parent)
    : Realtime(api, clock, RandomSource::system(), parent)
{}

Realtime::Realtime(Access access, Clock &clock, Options options, QObject *parent)
    : QObject(parent)
    , m_access(std::move(access))
    , m_clock(clock)
    , m_options(options)
    , m_retryTimer(clock.createTimer(this))
    , m_handshakeTimer(clock.createTimer(this))
    , m_pingTimer(clock.createTimer(this))
    , m_pongTimer(clock.createTimer(this))
    , m_stableTimer(clock.createTimer(this))
{
    if (!m_options.random)
        m_options.random = &RandomSource::system();

    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &ClockTimer::timeout, this, [this] {
        if (m_state != State::waiting)
            return;
        setState(State::connecting);
        connectChannel();
    });

    m_stableTimer->setSingleShot(true);
    connect(m_stableTimer, &ClockTimer::timeout, this, [this] { m_backoffStep = 0; });

    m_handshakeTimer->setSingleShot(true);
    connect(m_handshakeTimer, &ClockTimer::timeout, this, [this] {
        qCInfo(lcRealtime) << "handshake not finished in time; giving up on it";
        releaseSocket();
        setFailure(Offline::unreachable);
        lost();
    });

    m_pingTimer->setSingleShot(false);
    connect(m_pingTimer, &ClockTimer::timeout, this, &Realtime::onPingDue);
    m_pongTimer->setSingleShot(true);
    connect(m_pongTimer, &ClockTimer::timeout, this, &Realtime::onPongOverdue);
}

Realtime::~Realtime()
{
    // Nobody hears the end: listeners may already be half destroyed.
    m_state = State::idle;
    releaseSocket();
}

void Realtime::start()
{
    if (m_state != State::idle)
        return;
    m_sleeping = false;
    m_failure = Offline::none;
    if (m_networkDown) {
        setState(State::held);
        return;
    }
    setState(State::connecting);
    connectChannel();
}

void Realtime::connectNow()
{
    // An attempt still waiting for its token belongs to nobody any more.
    ++m_generation;
    m_retryTimer->stop();
    releaseSocket();
    m_backoffStep = 0;
    setState(State::connecting);
    connectChannel();
}

void Realtime::reconnectNow()
{
    if (m_state == State::idle)
        return;
    m_sleeping = false;
    if (m_networkDown) {
        releaseSocket();
        m_retryTimer->stop();
        setState(State::held);
        return;
    }
    qCInfo(lcRealtime) << "reconnecting at once";
    connectNow();
}

void Realtime::setNetworkDown(bool down)
{
    if (m_networkDown == down)
        return;
    m_networkDown = down;
    if (m_state == State::idle) {
        Q_EMIT statusChanged();
        return;
    }
    if (down) {
        // Whatever is open runs over a network that has gone; nothing is tried until it is back.
        qCInfo(lcRealtime) << "the system reports no network; waiting for it";
        ++m_generation;
        m_retryTimer->stop();
        releaseSocket();
        setState(State::held);
        Q_EMIT statusChanged();
        return;
    }
    Q_EMIT statusChanged();
    if (!m_sleeping) {
        qCInfo(lcRealtime) << "the network is back";
        connectNow();
    }
}

void Realtime::suspend()
{
    if (m_state == State::idle)
        return;
    m_sleeping = true;
    ++m_generation;
    m_retryTimer->stop();
    const bool wasOnline = m_state == State::online;
    QWebSocket *socket = detachSocket();
    setState(State::held);
    if (!socket)
        return;
    if (!wasOnline || socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    qCInfo(lcRealtime) << "the computer is going to sleep; closing the connection";
    // The closing frame is on its way once written; the peer's answer is not waited for, as the
    // sleep is held back only briefly. The socket goes on the answer or on the limit.
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    socket->flush();
    ClockTimer *limit = m_clock.createTimer(socket);
    limit->setSingleShot(true);
    const auto release = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    connect(limit, &ClockTimer::timeout, socket, release);
    connect(socket, &QWebSocket::disconnected, socket, release);
    limit->start(m_options.closeTimeout);
}

Realtime::Offline Realtime::offline() const
{
    switch (m_state) {
    case State::idle:
    case State::online:
        return Offline::none;
    case State::held:
        return m_networkDown ? Offline::noNetwork : m_failure;
    case State::connecting:
    case State::waiting:
        break;
    }
    return m_failure;
}

void Realtime::setFailure(Offline failure)
{
    if (m_failure == failure)
        return;
    m_failure = failure;
    Q_EMIT statusChanged();
}

QCoro::Task<> Realtime::stop()
{
    ++m_generation;
    m_sleeping = false;
    m_retryTimer->stop();
    m_stableTimer->stop();
    const bool wasOnline = m_state == State::online;
    QPointer<QWebSocket> socket = detachSocket();
    // Idle at once: a start() while the old connection closes opens a new one of its own.
    setState(State::idle);
    if (!socket)
        co_return;

    if (wasOnline && socket->state() == QAbstractSocket::ConnectedState) {
        // A peer that never answers the closing handshake must not hold up a sign-out, so the
        // wait ends on the close or on the limit, whichever comes first.
        ClockTimer *limit = m_clock.createTimer(socket);
        limit->setSingleShot(true);
        connect(socket, &QWebSocket::disconnected, limit, [limit] {
            limit->stop();
            Q_EMIT limit->timeout();
        });
        limit->start(m_options.closeTimeout);
        socket->close(QWebSocketProtocol::CloseCodeNormal);
        if (socket && socket->state() != QAbstractSocket::UnconnectedState && limit->isActive())
            co_await qCoro(limit, &ClockTimer::timeout);
    }
    if (socket) {
        // A handshake still in progress has nothing to close politely.
        socket->abort();
        socket->deleteLater();
    }
}

// Entered in the connecting state, which it alone leaves: start() and the retry timer only act
// from idle and waiting, so at most one of these runs for the current generation.
QCoro::Task<> Realtime::connectChannel()
{
    QPointer<Realtime> self(this);
    const quint64 generation = m_generation;
    QString token;
    bool refused = false;
    bool failed = false;
    Offline failure = Offline::unreachable;
    try {
        token = co_await m_access.token();
    } catch (const ApiException &error) {
        failed = true;
        refused = isRefusal(error.code());
        failure = failureOf(error.code());
        qCInfo(lcRealtime).noquote() << "no device token:" << error.code();
    } catch (const std::exception &error) {
        failed = true;
        qCInfo(lcRealtime) << "no device token:" << error.what();
    } catch (...) {
        failed = true;
    }
    // stop() ran while the token was on its way: this attempt belongs to nobody any more.
    if (!self || generation != m_generation)
        co_return;
    if (refused) {
        m_retryTimer->stop();
        setState(State::idle);
        publish(QStringLiteral("device.revoked"));
        co_return;
    }
    if (failed) {
        setFailure(failure);
        lost();
        co_return;
    }
    openSocket(token);
}

void Realtime::openSocket(const QString &token)
{
    const QUrl address = m_access.address();
    if (!ServerAddress::isAllowed(address)) {
        // The handshake would carry the token in the clear to another computer.
        qCWarning(lcRealtime) << "the channel's address is not wss:// and not this computer; not connecting";
        m_retryTimer->stop();
        setState(State::idle);
        return;
    }
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Qt WebSockets would otherwise buffer messages of up to 2 GiB from whoever answers.
    socket->setMaxAllowedIncomingMessageSize(quint64(m_options.maxMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(m_options.maxMessageBytes));
    if (m_access.proxy)
        socket->setProxy(m_access.proxy());
    if (m_access.prepare)
        m_access.prepare(*socket);
    m_socket = socket;
    m_socketToken = token;
    m_awaitingPong = false;

    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == m_socket)
            onConnected();
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket == m_socket)
            onMessage(text);
    });
    // Binary frames carry nothing for us and are dropped; the connection stays.
    connect(socket, &QWebSocket::pong, this, [this, socket] {
        if (socket == m_socket) {
            m_awaitingPong = false;
            m_pongTimer->stop();
        }
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        // A connection that fails before its handshake may end without an error signal first.
        if (socket == m_socket && !isOnline() && socket->error() != QAbstractSocket::UnknownSocketError)
            setFailure(failureOf(*socket, socket->error()));
        onSocketEnded(socket, int(socket->closeCode()) == closeUnauthorized);
    });
    // Qt 6.4 names this signal error(); errorOccurred came later.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket](QAbstractSocket::SocketError error) {
                if (socket != m_socket)
                    return;
                qCInfo(lcRealtime).noquote() << "connection failed:" << socket->errorString();
                if (!isOnline())
                    setFailure(failureOf(*socket, error));
                else
                    setFailure(Offline::unreachable);
                onSocketEnded(socket, !isOnline() && isUnauthorizedHandshake(*socket, error));
            });

    QNetworkRequest request(address);
    // The token goes in the handshake header only: addresses end up in logs and proxies.
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    m_handshakeTimer->start(m_options.handshakeTimeout);
    qCDebug(lcRealtime) << "connecting to" << request.url().toDisplayString();
    socket->open(request);
}

void Realtime::onConnected()
{
    m_handshakeTimer->stop();
    m_awaitingPong = false;
    m_pingTimer->start(m_options.pingInterval);
    m_stableTimer->start(m_options.stableAfter);
    qCInfo(lcRealtime) << "online";
    ++m_connections;
    m_failure = Offline::none;
    setState(State::online);
    publish(QStringLiteral("resync"));
}

void Realtime::onMessage(const QString &text)
{
    if (const std::optional<QString> name = realtimeEventName(text.toUtf8()))
        publish(*name);
}

void Realtime::onPingDue()
{
    if (!m_socket)
        return;
    if (m_awaitingPong) {
        qCInfo(lcRealtime) << "no answer to the last ping; dropping the connection";
        releaseSocket();
        setFailure(Offline::unreachable);
        lost();
        return;
    }
    m_awaitingPong = true;
    m_pongTimer->start(m_options.pongTimeout);
    m_socket->ping();
}

void Realtime::onPongOverdue()
{
    if (!m_socket || !m_awaitingPong)
        return;
    qCInfo(lcRealtime) << "no answer to the ping in time; dropping the connection";
    releaseSocket();
    setFailure(Offline::unreachable);
    lost();
}

void Realtime::onSocketEnded(QWebSocket *socket, bool tokenRejected)
{
    if (socket != m_socket)
        return;
    if (tokenRejected && m_access.rejectToken) {
        qCInfo(lcRealtime) << "the service turned down the device token; the next attempt gets a new one";
        m_access.rejectToken(m_socketToken);
    }
    releaseSocket();
    lost();
}

QWebSocket *Realtime::detachSocket()
{
    m_handshakeTimer->stop();
    m_pingTimer->stop();
    m_pongTimer->stop();
    m_stableTimer->stop();
    m_awaitingPong = false;
    m_socketToken.clear();
    QWebSocket *socket = m_socket.data();
    m_socket.clear();
    if (socket)
        socket->disconnect(this);
    return socket;
}

void Realtime::releaseSocket()
{
    if (QWebSocket *socket = detachSocket()) {
        // A refused handshake can leave the socket connecting; abort() ends it whatever its state.
        socket->abort();
        socket->deleteLater();
    }
}

void Realtime::lost()
{
    if (m_state == State::idle || m_state == State::held)
        return;
    if (m_failure == Offline::none)
        m_failure = Offline::unreachable;
    const std::chrono::milliseconds delay = nextDelay();
    qCInfo(lcRealtime) << "offline; next attempt in" << delay.count() << "ms";
    m_retryTimer->stop();
    m_retryTimer->start(delay);
    m_nextAttempt = m_clock.now().addMSecs(delay.count());
    const bool wasWaiting = m_state == State::waiting;
    setState(State::waiting);
    if (wasWaiting)
        Q_EMIT statusChanged();
}

std::chrono::milliseconds Realtime::nextDelay()
{
    const std::chrono::milliseconds base =
        std::min<std::chrono::milliseconds>(std::chrono::seconds(1 << m_backoffStep), maxBackoffDelay);
    m_backoffStep = std::min(m_backoffStep + 1, maxBackoffStep);
    // Up to a quarter shorter, never longer: the longest wait stays at a minute. A coarse
    // fraction is plenty to spread clients apart.
    quint16 fraction = 0;
    m_options.random->fill(&fraction, sizeof fraction);
    const qint64 cut = base.count() / 4 * fraction / 65536;
    return base - std::chrono::milliseconds(cut);
}

void Realtime::setState(State state)
{
    if (m_state == state)
        return;
    const bool wasOnline = isOnline();
    m_state = state;
    Q_EMIT stateChanged(state);
    Q_EMIT statusChanged();
    if (wasOnline != isOnline())
        Q_EMIT onlineChanged(isOnline());
}

void Realtime::publish(const QString &name)
{
    // Listeners hear events from the event loop, so none of them runs inside a step of the channel
    // (a listener may well call stop()).
    QMetaObject::invokeMethod(
        this, [this, name] { Q_EMIT eventReceived(name); }, Qt::QueuedConnection);
}

} // namespace norvi
