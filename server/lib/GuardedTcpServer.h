#pragma once

#include <QHash>
#include <QTcpServer>

namespace norvi::server {

// Bounds the size of every HTTP request before Qt HttpServer buffers it whole: a request whose
// announced or received size passes the limit is answered 413 and its connection closed.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit GuardedTcpServer(qint64 maxRequestBytes, QObject *parent = nullptr);

    // A request was read completely; the next one starts counting from zero.
    void requestHandled(QTcpSocket *socket);
    // The connection becomes a websocket; its frames are not HTTP requests.
    void release(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onReadyRead(QTcpSocket *socket);
    void reject(QTcpSocket *socket);

    qint64 m_maxRequestBytes;
    QHash<QTcpSocket *, qint64> m_received;
};

} // namespace norvi::server
