/*
 * Accepts TCP connections, counts them per source address and watches the bytes and the time each
 * HTTP request takes before Qt HttpServer reads it. An accepted socket gets an entry in
 * m_connections, which onReadyRead updates, requestHandled resets between requests, release takes
 * out of HTTP checking and onClosed removes. Any broken limit ends in refuse, which writes a
 * complete answer itself and closes. m_perSource has to follow m_connections exactly, or an
 * address would be locked out or let past its cap.
 */
#include "GuardedTcpServer.h"

#include "RequestHeaders.h"
#include "SourceLimiter.h"

#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace norvi::server {

namespace {
// Room for the request line and the headers on top of the body limit.
constexpr qint64 HeadAllowance = 16 * 1024;
} // namespace

GuardedTcpServer::GuardedTcpServer(Limits limits, QObject *parent)
    : QTcpServer(parent)
    , m_limits(limits)
{}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // The count covers connections already accepted: with a cap of 2, the third one from the same
    // source is refused while the first two are open.
    const QString source = SourceLimiter::sourceKey(socket->peerAddress());
    if (m_limits.maxConnectionsPerSource > 0 &&
        m_perSource.value(source) >= m_limits.maxConnectionsPerSource) {
        qCInfo(lcHttp) << "connection over the limit per address refused from" << source;
        // This socket never enters m_connections, so it is not counted and has to arrange its own
        // deletion. It is not added to the pending connections either, so Qt HttpServer does not
        // get it.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        refuse(socket, "429 Too Many Requests", "RATE_LIMITED",
               "too many open connections from this address");
        return;
    }

    Connection connection;
    connection.source = source;
    if (m_limits.requestTimeoutMs > 0) {
        connection.deadline = new QTimer(socket);
        connection.deadline->setSingleShot(true);
        // QTimer takes an int, so a longer timeout is cut to INT_MAX milliseconds instead of
        // overflowing.
        connection.deadline->setInterval(int(qMin<qint64>(m_limits.requestTimeoutMs, INT_MAX)));
        connect(connection.deadline, &QTimer::timeout, this, [this, socket] {
            qCInfo(lcHttp) << "request not read within its deadline from" << socket->peerAddress().toString();
            refuse(socket, "408 Request Timeout", "REQUEST_TIMEOUT", "the request did not arrive in time");
        });
        // The first request is due from the moment the connection opens.
        connection.deadline->start();
    }
    m_connections.insert(socket, connection);
    ++m_perSource[source];
    // Connected before Qt HttpServer connects its own reader, so the count is taken first.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    // A socket may report both disconnected and destroyed. The first call of onClosed removes the
    // entry and the second finds none, so the source is counted down once. After destroyed the
    // pointer serves only as a key.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onClosed(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { onClosed(socket); });
    addPendingConnection(socket);
}

void GuardedTcpServer::onClosed(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    // Copied first, since erasing the entry destroys its source. Removing counts that reach zero
    // keeps m_perSource from growing with every address ever seen.
    const QString source = it->source;
    // A closed connection has nothing left to time out.
    if (it->deadline)
        it->deadline->stop();
    m_connections.erase(it);
    if (--m_perSource[source] <= 0)
        m_perSource.remove(source);
}

void GuardedTcpServer::requestHandled(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->received = 0;
    // A kept-alive connection may idle between requests without a deadline; onReadyRead starts it
    // again when received is zero and bytes arrive.
    if (it->deadline)
        it->deadline->stop();
}

void GuardedTcpServer::release(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->http = false;
    // A deadline left running would write a 408 answer into the websocket stream. Only this
    // object's readyRead handler is disconnected below, so other readers keep theirs.
    delete it->deadline;
    it->deadline = nullptr;
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
}

void GuardedTcpServer::onReadyRead(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end() || !it->http || !socket->isOpen())
        return;
    const qint64 available = socket->bytesAvailable();
    if (it->received == 0) {
        // A new request: its deadline runs from its first byte.
        if (it->deadline && !it->deadline->isActive())
            it->deadline->start();
        // peek leaves the bytes in place for Qt HttpServer. A request without an announced length
        // passes here and is caught by the running total below.
        const auto length = announcedLength(socket->peek(qMin<qint64>(available, HeadAllowance)));
        if (length && (*length < 0 || *length > m_limits.maxRequestBytes)) {
            qCInfo(lcHttp) << "request over the size limit refused from" << socket->peerAddress().toString();
            refuse(socket, "413 Payload Too Large", "PAYLOAD_TOO_LARGE", "the request is too large");
            return;
        }
    }
    it->received += available;
    // The total includes the head, hence the allowance: a limit of 1048576 bytes lets 1064960
    // through before the request is refused.
    if (it->received > m_limits.maxRequestBytes + HeadAllowance) {
        qCInfo(lcHttp) << "request over the size limit refused from" << socket->peerAddress().toString();
        refuse(socket, "413 Payload Too Large", "PAYLOAD_TOO_LARGE", "the request is too large");
    }
}

void GuardedTcpServer::refuse(QTcpSocket *socket, const QByteArray &statusLine, const QByteArray &code,
                              const QByteArray &message)
{
    // A connection refused over the cap has no entry, so a missing one is normal here.
    const auto it = m_connections.find(socket);
    if (it != m_connections.end()) {
        it->http = false;
        if (it->deadline)
            it->deadline->stop();
    }
    // Nobody reads this connection any more, Qt HttpServer included.
    disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    const QByteArray body = R"({"error":{"code":")" + code + R"(","message":")" + message + R"("}})";
    socket->write("HTTP/1.1 " + statusLine + "\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    // Closes only after the buffered answer is written, where abort() would discard it.
    socket->disconnectFromHost();
}

} // namespace norvi::server
