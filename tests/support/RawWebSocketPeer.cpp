/*
 * Speaks the server side of the websocket protocol over plain TCP sockets. Incoming bytes gather
 * in a buffer per socket; onReadyRead() first cuts the HTTP request out of it and passes that to
 * answerHandshake(), which acts by mode. Only a socket marked as upgraded has its later bytes
 * parsed by readFrames() and receives what sendFrame() writes. The counters go up as connections,
 * handshakes, pings and close frames come in.
 */
#include "RawWebSocketPeer.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace norvi::test {

namespace {

// Builds an unmasked header with the final-fragment bit set. A length of 5 takes one byte; 300
// goes out as 126 followed by 0x01 and 0x2C, high byte first.
QByteArray frameHeader(quint8 opcode, qsizetype length)
{
    QByteArray header;
    header.append(char(0x80 | opcode));
    if (length < 126) {
        header.append(char(length));
    } else {
        header.append(char(126));
        header.append(char((length >> 8) & 0xFF));
        header.append(char(length & 0xFF));
    }
    return header;
}

} // namespace

RawWebSocketPeer::RawWebSocketPeer(Mode mode, int refuseStatus)
    : m_mode(mode)
    , m_refuseStatus(refuseStatus)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            m_sockets.append(socket);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                m_upgraded.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

RawWebSocketPeer::~RawWebSocketPeer()
{
    // The server owns its sockets and is destroyed after the hashes declared below it, so a
    // disconnect reported that late would reach members already gone. Handlers are cut before
    // abort(), which would otherwise run them.
    m_server.disconnect(this);
    for (const auto &socket : std::as_const(m_sockets)) {
        if (socket) {
            socket->disconnect(this);
            socket->abort();
            delete socket.data();
        }
    }
}

bool RawWebSocketPeer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

QUrl RawWebSocketPeer::url() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/ws").arg(m_server.serverPort()));
}

int RawWebSocketPeer::openConnections() const
{
    int open = 0;
    for (const auto &socket : m_sockets)
        open += socket && socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
}

void RawWebSocketPeer::sendFrame(const QByteArray &payload, bool binary)
{
    for (const auto &socket : std::as_const(m_sockets)) {
        if (socket && m_upgraded.value(socket)) {
            socket->write(frameHeader(binary ? 0x2 : 0x1, payload.size()) + payload);
            socket->flush();
        }
    }
}

void RawWebSocketPeer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // A request may arrive in pieces, so nothing is answered before the blank line. Bytes after it
    // stay in the buffer and are read as frames below, because no further readyRead may come for
    // them.
    if (!m_upgraded.value(socket)) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray request = buffer.left(end + 4);
        buffer.remove(0, end + 4);
        ++m_handshakes;
        m_lastHandshake = request;
        answerHandshake(socket, request);
    }
    if (m_upgraded.value(socket))
        readFrames(socket);
}

void RawWebSocketPeer::answerHandshake(QTcpSocket *socket, const QByteArray &request)
{
    switch (m_mode) {
    case Mode::silent:
        // The socket stays open but not upgraded, so whatever follows is searched for another
        // request.
        return;
    case Mode::refuse:
        socket->write(QStringLiteral("HTTP/1.1 %1 Refused\r\nContent-Length: 0\r\n\r\n")
                          .arg(m_refuseStatus)
                          .toLatin1());
        socket->flush();
        return;
    case Mode::deaf:
    case Mode::pinging:
        break;
    }
    // Header names match in any case, and the trailing whitespace pattern takes in the carriage
    // return.
    static const QRegularExpression keyLine(QStringLiteral("(?im)^Sec-WebSocket-Key:\\s*(\\S+)\\s*$"));
    const QByteArray key = keyLine.match(QString::fromLatin1(request)).captured(1).toLatin1();
    // The client checks this value: the base64 of the raw SHA-1 digest of its key joined with the
    // protocol's fixed GUID.
    const QByteArray accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
            .toBase64();
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: " +
                  accept + "\r\n\r\n");
    socket->flush();
    m_upgraded[socket] = true;
}

void RawWebSocketPeer::readFrames(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    // Takes every complete frame off the front of the buffer. A return on too few bytes removes
    // nothing, so the next call parses the same frame again from its start.
    for (;;) {
        if (buffer.size() < 2)
            return;
        const quint8 opcode = quint8(buffer[0]) & 0x0F;
        const bool masked = quint8(buffer[1]) & 0x80;
        quint64 length = quint8(buffer[1]) & 0x7F;
        qsizetype offset = 2;
        // Values up to 125 are the length itself; 126 and 127 announce a big-endian length in the
        // next 2 or 8 bytes. After 126, the bytes 0x01 and 0x2C give 300.
        if (length == 126) {
            if (buffer.size() < 4)
                return;
            length = (quint64(quint8(buffer[2])) << 8) | quint8(buffer[3]);
            offset = 4;
        } else if (length == 127) {
            if (buffer.size() < 10)
                return;
            length = 0;
            for (int i = 0; i < 8; ++i)
                length = (length << 8) | quint8(buffer[2 + i]);
            offset = 10;
        }
        const qsizetype maskOffset = offset;
        if (masked)
            offset += 4;
        if (quint64(buffer.size()) < offset + length)
            return;
        // The mask is read from the buffer, so the frame may be removed only after the payload is
        // unmasked.
        QByteArray payload = buffer.mid(offset, qsizetype(length));
        if (masked) {
            for (qsizetype i = 0; i < payload.size(); ++i)
                payload[i] = char(payload[i] ^ buffer[maskOffset + (i % 4)]);
        }
        buffer.remove(0, offset + qsizetype(length));

        if (opcode == 0x9) {
            ++m_pings;
            if (m_mode == Mode::pinging) {
                // A pong must carry the payload of the ping it answers.
                socket->write(frameHeader(0xA, payload.size()) + payload);
                socket->flush();
            }
        } else if (opcode == 0x8) {
            ++m_closeFrames;
        }
    }
}

} // namespace norvi::test
