#include "EventHub.h"

#include "Json.h"

#include <QLoggingCategory>
#include <QTcpSocket>
#include <QWebSocket>

Q_LOGGING_CATEGORY(lcEvents, "norvi.server.events", QtInfoMsg)

namespace norvi::server {

namespace {
// Application close codes lie outside the values QWebSocketProtocol::CloseCode names, so they are
// kept as integers and become the enum only in the call Qt needs it for.
constexpr int CloseUnauthorized = 4401;
constexpr int CloseRevoked = 4403;

void closeWith(QWebSocket *socket, int code, const QString &reason)
{
    socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
}

// Events are under a kilobyte and a client sends nothing but pings; anything larger is abuse
// and closes the socket before it is buffered.
constexpr quint64 MaxIncomingBytes = 64 * 1024;

QString bearer(const QByteArray &authorization)
{
    const QByteArray value = authorization.trimmed();
    if (!value.startsWith("Bearer "))
        return {};
    return QString::fromLatin1(value.mid(7).trimmed());
}
} // namespace

EventHub::EventHub(Authenticator authenticator, QObject *parent)
    : QObject(parent)
    , m_authenticator(std::move(authenticator))
{}

EventHub::~EventHub()
{
    const auto sockets = m_peers.keys();
    m_peers.clear();
    for (QWebSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

void EventHub::accept(std::unique_ptr<QWebSocket> owned)
{
    QWebSocket *socket = owned.release();
    socket->setParent(this);
    socket->setMaxAllowedIncomingFrameSize(MaxIncomingBytes);
    socket->setMaxAllowedIncomingMessageSize(MaxIncomingBytes);
    Peer peer;
    const QString token = bearer(socket->request().rawHeader("Authorization"));
    TokenCheck check = TokenCheck::Invalid;
    try {
        if (!token.isEmpty())
            check = m_authenticator(token, peer);
    } catch (const std::exception &error) {
        // A socket that cannot be checked is not let in; the device connects again later.
        qCWarning(lcEvents) << "token check failed:" << error.what();
    }
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        forget(socket);
        socket->deleteLater();
    });
    if (check == TokenCheck::Revoked) {
        write(socket, QStringLiteral("device.revoked"));
        closeWith(socket, CloseRevoked, QStringLiteral("device removed"));
        return;
    }
    if (check != TokenCheck::Valid) {
        closeWith(socket, CloseUnauthorized, QStringLiteral("unauthorized"));
        return;
    }
    // The client never sends application messages; anything it sends is ignored. Pings are
    // answered by QWebSocket itself.
    m_peers.insert(socket, peer);
    qCDebug(lcEvents) << "device connected:" << peer.deviceId;
    Q_EMIT connectionsChanged();
}

void EventHub::forget(QWebSocket *socket)
{
    m_silent.remove(socket);
    if (m_peers.remove(socket) > 0)
        Q_EMIT connectionsChanged();
}

void EventHub::write(QWebSocket *socket, const QString &event)
{
    const Json message = {{"event", toStd(event)}};
    socket->sendTextMessage(fromStd(message.dump()));
}

int EventHub::sendToDevice(const QString &deviceId, const QString &event)
{
    int sent = 0;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        if (it->deviceId == deviceId && !m_silent.contains(it.key())) {
            write(it.key(), event);
            ++sent;
        }
    }
    return sent;
}

int EventHub::sendToAccount(const QString &accountId, const QString &event, const QString &exceptDeviceId)
{
    int sent = 0;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        if (it->accountId == accountId && it->deviceId != exceptDeviceId && !m_silent.contains(it.key())) {
            write(it.key(), event);
            ++sent;
        }
    }
    if (sent > 0)
        qCDebug(lcEvents) << event << "sent to" << sent << "sockets";
    return sent;
}

int EventHub::sendToAll(const QString &event)
{
    int sent = 0;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        if (!m_silent.contains(it.key())) {
            write(it.key(), event);
            ++sent;
        }
    }
    return sent;
}

void EventHub::revokeDevice(const QString &deviceId)
{
    QList<QWebSocket *> sockets;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        if (it->deviceId == deviceId)
            sockets.append(it.key());
    }
    for (QWebSocket *socket : sockets) {
        write(socket, QStringLiteral("device.revoked"));
        forget(socket);
        closeWith(socket, CloseRevoked, QStringLiteral("device removed"));
    }
}

void EventHub::closeDevice(const QString &deviceId)
{
    QList<QWebSocket *> sockets;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        if (it->deviceId == deviceId)
            sockets.append(it.key());
    }
    for (QWebSocket *socket : sockets) {
        forget(socket);
        socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("signed out"));
    }
}

int EventHub::dropAll()
{
    const auto sockets = m_peers.keys();
    m_peers.clear();
    m_silent.clear();
    for (QWebSocket *socket : sockets)
        socket->abort();
    if (!sockets.isEmpty())
        Q_EMIT connectionsChanged();
    return int(sockets.size());
}

int EventHub::silenceAll(const std::function<QTcpSocket *(const QWebSocket &)> &connectionOf)
{
    int silenced = 0;
    for (auto it = m_peers.cbegin(); it != m_peers.cend(); ++it) {
        QWebSocket *socket = it.key();
        if (m_silent.contains(socket))
            continue;
        // The websocket reads its connection when the connection says data arrived; without that
        // word the bytes stay unread (pings included) while the connection itself stays up, and
        // its end is still noticed.
        QTcpSocket *connection = connectionOf(*socket);
        if (!connection) {
            qCWarning(lcEvents) << "a socket without a connection of its own cannot be silenced";
            continue;
        }
        QObject::disconnect(connection, &QIODevice::readyRead, nullptr, nullptr);
        m_silent.insert(socket);
        ++silenced;
    }
    return silenced;
}

bool EventHub::isOnline(const QString &deviceId) const
{
    for (const Peer &peer : m_peers) {
        if (peer.deviceId == deviceId)
            return true;
    }
    return false;
}

} // namespace norvi::server
