#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace norvi::test {

// A websocket server on loopback written byte by byte, for the misbehaviour that QWebSocketServer
// never shows: a handshake that never gets an answer, a handshake refused with an HTTP status,
// and a peer that completes the handshake but answers no ping and no close.
class RawWebSocketPeer : public QObject
{
    Q_OBJECT
public:
    enum class Mode
    {
        silent,  // reads the handshake and never answers
        refuse,  // answers the handshake with refuseStatus and keeps the connection open
        deaf,    // completes the handshake, then ignores every frame
        pinging, // completes the handshake and answers pings
    };

    explicit RawWebSocketPeer(Mode mode, int refuseStatus = 401);
    ~RawWebSocketPeer() override;

    bool listen(quint16 port = 0);
    QUrl url() const;

    // Sends a text frame (or a binary one) to every open connection.
    void sendFrame(const QByteArray &payload, bool binary = false);

    int connectionCount() const { return m_connections; }
    int handshakeCount() const { return m_handshakes; }
    int openConnections() const;
    int pingsReceived() const { return m_pings; }
    int closeFramesReceived() const { return m_closeFrames; }
    QByteArray lastHandshake() const { return m_lastHandshake; }

private:
    void onReadyRead(QTcpSocket *socket);
    void answerHandshake(QTcpSocket *socket, const QByteArray &request);
    void readFrames(QTcpSocket *socket);

    Mode m_mode;
    int m_refuseStatus;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, bool> m_upgraded;
    int m_connections = 0;
    int m_handshakes = 0;
    int m_pings = 0;
    int m_closeFrames = 0;
    QByteArray m_lastHandshake;
};

} // namespace norvi::test
