#pragma once

#include <QHash>
#include <QString>
#include <QTcpServer>

class QTimer;

namespace norvi::server {

// Guards the HTTP side before Qt HttpServer buffers a request whole:
// - a request whose announced or received size passes the limit is answered 413 and closed;
// - a request that does not arrive whole within the read deadline (a body that stalls, a head
//   that never ends, a connection that never sends one) is answered 408 and closed;
// - one source address holds at most so many connections at once; one more is answered 429 and
//   closed.
class GuardedTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 maxRequestBytes = 0;
        qint64 requestTimeoutMs = 0;     // 0: no deadline
        int maxConnectionsPerSource = 0; // 0: no cap
    };

    explicit GuardedTcpServer(Limits limits, QObject *parent = nullptr);

    // A request was read completely; the next one starts counting from zero, and its deadline
    // starts with its first byte.
    void requestHandled(QTcpSocket *socket);
    // The connection becomes a websocket; its frames are not HTTP requests (it still counts
    // against its address's connections until it closes).
    void release(QTcpSocket *socket);
    int openConnections(const QString &source) const { return m_perSource.value(source); }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Connection
    {
        QString source;
        qint64 received = 0;
        bool http = true; // false once released to the websocket server
        QTimer *deadline = nullptr;
    };
    void onReadyRead(QTcpSocket *socket);
    void onClosed(QTcpSocket *socket);
    // Answers with a last error of its own and closes; nobody reads the connection any more.
    void refuse(QTcpSocket *socket, const QByteArray &statusLine, const QByteArray &code,
                const QByteArray &message);

    Limits m_limits;
    QHash<QTcpSocket *, Connection> m_connections;
    QHash<QString, int> m_perSource;
};

} // namespace norvi::server
