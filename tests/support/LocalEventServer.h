#pragma once

#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

namespace norvi::test {

// A well-behaved websocket service on loopback (port chosen by the system unless given): keeps
// every connection with the handshake request it came with, answers pings and closes politely.
class LocalEventServer : public QObject
{
    Q_OBJECT
public:
    LocalEventServer()
        : m_server(QStringLiteral("events"), QWebSocketServer::NonSecureMode)
    {
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                m_requests.append(socket->request());
                m_sockets.append(socket);
                connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                    m_closeCodes.append(int(socket->closeCode()));
                    socket->deleteLater();
                });
            }
        });
    }

    ~LocalEventServer() override
    {
        // The sockets would report their end into members that are already gone.
        for (const auto &socket : std::as_const(m_sockets)) {
            if (socket) {
                socket->disconnect(this);
                socket->abort();
                delete socket.data();
            }
        }
        m_server.disconnect(this);
    }

    bool listen(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    void close() { m_server.close(); }
    quint16 port() const { return m_server.serverPort(); }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/ws").arg(port())); }

    int connectionCount() const { return int(m_requests.size()); }
    int openConnections() const
    {
        int open = 0;
        for (const auto &socket : m_sockets)
            open += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return open;
    }
    const QList<QNetworkRequest> &requests() const { return m_requests; }
    // Close codes of the connections that ended, as this side saw them.
    const QList<int> &closeCodes() const { return m_closeCodes; }

    void sendText(const QString &text)
    {
        for (const auto &socket : std::as_const(m_sockets)) {
            if (socket)
                socket->sendTextMessage(text);
        }
    }
    void sendBinary(const QByteArray &bytes)
    {
        for (const auto &socket : std::as_const(m_sockets)) {
            if (socket)
                socket->sendBinaryMessage(bytes);
        }
    }
    // An integer, as application codes (4401) lie outside the values of Qt's enum.
    void closeAll(int code = QWebSocketProtocol::CloseCodeGoingAway)
    {
        for (const auto &socket : std::as_const(m_sockets)) {
            if (socket)
                socket->close(static_cast<QWebSocketProtocol::CloseCode>(code));
        }
    }

private:
    QWebSocketServer m_server;
    QList<QPointer<QWebSocket>> m_sockets;
    QList<QNetworkRequest> m_requests;
    QList<int> m_closeCodes;
};

} // namespace norvi::test
