#include "GuardedTcpServer.h"

#include <QLoggingCategory>
#include <QTcpSocket>

Q_DECLARE_LOGGING_CATEGORY(lcHttp)

namespace norvi::server {

namespace {
// Room for the request line and the headers on top of the body limit.
constexpr qint64 HeadAllowance = 16 * 1024;

std::optional<qint64> announcedLength(const QByteArray &head)
{
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = head.left(end).split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().toLower() != "content-length")
            continue;
        bool ok = false;
        const qint64 length = line.mid(colon + 1).trimmed().toLongLong(&ok);
        return ok ? length : std::numeric_limits<qint64>::max();
    }
    return std::nullopt;
}
} // namespace

GuardedTcpServer::GuardedTcpServer(qint64 maxRequestBytes, QObject *parent)
    : QTcpServer(parent)
    , m_maxRequestBytes(maxRequestBytes)
{}

void GuardedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    m_received.insert(socket, 0);
    // Connected before Qt HttpServer connects its own reader, so the count is taken first.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QObject::destroyed, this, [this, socket] { m_received.remove(socket); });
    addPendingConnection(socket);
}

void GuardedTcpServer::requestHandled(QTcpSocket *socket)
{
    auto it = m_received.find(socket);
    if (it != m_received.end())
        *it = 0;
}

void GuardedTcpServer::release(QTcpSocket *socket)
{
    m_received.remove(socket);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
}

void GuardedTcpServer::onReadyRead(QTcpSocket *socket)
{
    auto it = m_received.find(socket);
    if (it == m_received.end() || !socket->isOpen())
        return;
    const qint64 available = socket->bytesAvailable();
    if (*it == 0) {
        const auto length = announcedLength(socket->peek(qMin<qint64>(available, HeadAllowance)));
        if (length && (*length < 0 || *length > m_maxRequestBytes)) {
            reject(socket);
            return;
        }
    }
    *it += available;
    if (*it > m_maxRequestBytes + HeadAllowance)
        reject(socket);
}

void GuardedTcpServer::reject(QTcpSocket *socket)
{
    qCInfo(lcHttp) << "request over the size limit refused from" << socket->peerAddress().toString();
    m_received.remove(socket);
    // Nobody reads this connection any more, Qt HttpServer included.
    disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    const QByteArray body = R"({"error":{"code":"PAYLOAD_TOO_LARGE","message":"the request is too large"}})";
    socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

} // namespace norvi::server
