#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class QWebSocket;

namespace norvi::server {

// The open websockets of enrolled devices. Each socket is accepted only with a valid device
// token from its upgrade request; events go out as text frames {"event": name}.
class EventHub : public QObject
{
    Q_OBJECT

public:
    struct Peer
    {
        QString deviceId;
        QString accountId;
    };
    enum class TokenCheck
    {
        Valid,
        Invalid,
        Revoked
    };
    // Decides whether the bearer token of an upgrade request belongs to an active device.
    using Authenticator = std::function<TokenCheck(const QString &token, Peer &peer)>;

    explicit EventHub(Authenticator authenticator, QObject *parent = nullptr);
    ~EventHub() override;

    void accept(std::unique_ptr<QWebSocket> socket);

    // Each returns the number of sockets the event was written to.
    int sendToDevice(const QString &deviceId, const QString &event);
    int sendToAccount(const QString &accountId, const QString &event, const QString &exceptDeviceId = {});
    int sendToAll(const QString &event);

    // Tells the device it was removed, then closes its sockets.
    void revokeDevice(const QString &deviceId);
    // Closes the device's sockets without an event (the device removed itself).
    void closeDevice(const QString &deviceId);
    // Cuts every connection without a closing handshake, as a network failure would.
    int dropAll();
    // Every connection open now goes silent without being closed, as one whose peer vanished
    // (a computer asleep, a network gone) looks from the other end: nothing more is read from it,
    // so its pings go unanswered, and no event is written to it. It stays open until the client
    // closes it. connectionOf finds the connection under a socket. Returns the number of
    // connections silenced.
    int silenceAll(const std::function<QTcpSocket *(const QWebSocket &)> &connectionOf);

    bool isOnline(const QString &deviceId) const;
    int connectionCount() const { return int(m_peers.size()); }

Q_SIGNALS:
    void connectionsChanged();

private:
    void forget(QWebSocket *socket);
    static void write(QWebSocket *socket, const QString &event);

    Authenticator m_authenticator;
    QHash<QWebSocket *, Peer> m_peers;
    QSet<QWebSocket *> m_silent;
};

} // namespace norvi::server
