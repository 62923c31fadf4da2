/*
 * Runs a small HTTP server on loopback that records requests and plays back canned answers. Bytes
 * from a socket collect in a buffer of their own until takeRequest() can cut a complete request
 * off the front; that request is recorded, answered and announced, in that order, before the next
 * one in the buffer is looked at. The mode of the chosen response decides how much answer() sends
 * and whether the connection stays open. Everything is driven by signals, so a test must keep the
 * event loop turning.
 */
#include "ScriptedHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace norvi::test {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    default:
        return "Status";
    }
}

} // namespace

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    // A header that is present with a null value comes back as an empty, non-null array, because
    // hasHeader() takes null to mean that the header is absent.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.isNull() ? QByteArray("") : value;
    }
    return {};
}

QList<QByteArray> RecordedRequest::headerNames() const
{
    QList<QByteArray> names;
    for (const auto &header : headers)
        names.append(header.first.toLower());
    return names;
}

QList<QPair<QByteArray, QByteArray>> RecordedRequest::queryItems() const
{
    QList<QPair<QByteArray, QByteArray>> items;
    if (query.isEmpty())
        return items;
    // Only the first '=' splits a part: "flag&a=b=c" gives ("flag", null) and ("a", "b=c").
    for (const QByteArray &part : query.split('&')) {
        const qsizetype eq = part.indexOf('=');
        if (eq < 0)
            items.append({part, QByteArray()});
        else
            items.append({part.left(eq), part.mid(eq + 1)});
    }
    return items;
}

ScriptedResponse ScriptedResponse::json(int status, QByteArray body, QByteArray contentType)
{
    ScriptedResponse response;
    response.status = status;
    response.headers.append({"Content-Type", std::move(contentType)});
    response.body = std::move(body);
    return response;
}

ScriptedResponse ScriptedResponse::empty(int status)
{
    ScriptedResponse response;
    response.status = status;
    return response;
}

ScriptedResponse ScriptedResponse::neverAnswer()
{
    ScriptedResponse response;
    response.mode = Mode::NeverAnswer;
    return response;
}

ScriptedHttpServer::ScriptedHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onNewConnection);
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

bool ScriptedHttpServer::listen()
{
    // Port 0 lets the system choose, so port() and url() are of use only after this has succeeded.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl ScriptedHttpServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QList<QByteArray> ScriptedHttpServer::requestLines() const
{
    QList<QByteArray> lines;
    for (const auto &request : m_requests)
        lines.append(request.line());
    return lines;
}

// The path is compared without its query, so a request for "/me?x=1" counts as "/me". Both
// comparisons are case-sensitive.
int ScriptedHttpServer::count(QByteArrayView method, QByteArrayView path) const
{
    int n = 0;
    for (const auto &request : m_requests)
        n += (request.method == method && request.path == path) ? 1 : 0;
    return n;
}

void ScriptedHttpServer::releaseHeldBodies()
{
    // The list is emptied before anything is written, so a held body is sent at most once. A
    // socket deleted in the meantime leaves a null QPointer and is skipped.
    const auto held = std::exchange(m_heldBodies, {});
    for (const auto &[socket, body] : held) {
        if (socket) {
            socket->write(body);
            socket->flush();
        }
    }
}

void ScriptedHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // The buffer goes with the connection. Deletion is deferred because this runs inside one
        // of the socket's own signals.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedHttpServer::onReadyRead(QTcpSocket *socket)
{
    QPointer<QTcpSocket> guard(socket);
    // The buffer is out of the hash while it is worked on, and only a connection that is still up
    // gets its remainder put back; otherwise a disconnect during answer() would leave an entry for
    // a dead socket.
    QByteArray buffer = m_buffers.take(socket) + socket->readAll();
    RecordedRequest request;
    while (takeRequest(buffer, request)) {
        m_requests.append(request);
        answer(socket, request);
        Q_EMIT requestReceived();
        request = {};
        // Close and CutShort leave the connection closing or closed, so requests still waiting in
        // the buffer are dropped. The guard covers a socket deleted while the request was being
        // handled.
        if (!guard || socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
    m_buffers.insert(socket, buffer);
}

// Takes one complete request (Content-Length bodies only: the client under test never chunks
// its uploads) off the front of the buffer.
bool ScriptedHttpServer::takeRequest(QByteArray &buffer, RecordedRequest &request)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // Until the whole head and body have arrived the buffer stays untouched, and parsing starts
    // over from the top on the next read.
    if (headEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 2)
        return false;
    request.method = requestLine[0];
    request.target = requestLine[1];
    const qsizetype question = request.target.indexOf('?');
    request.path = question < 0 ? request.target : request.target.left(question);
    request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // With a 60-byte head and a Content-Length of 10, total is 60 + 4 + 10 = 74, the 4 being the
    // blank line that ends the head. Bytes past that belong to the next request and stay in the
    // buffer.
    const qsizetype total = headEnd + 4 + length;
    if (buffer.size() < total)
        return false;
    request.body = buffer.mid(headEnd + 4, length);
    buffer.remove(0, total);
    return true;
}

void ScriptedHttpServer::answer(QTcpSocket *socket, const RecordedRequest &request)
{
    ScriptedResponse response;
    if (m_handler)
        response = m_handler(request);
    else if (!m_queue.isEmpty())
        response = m_queue.takeFirst();
    else
        response = ScriptedResponse::json(599, R"({"error":{"code":"UNSCRIPTED","message":"no answer"}})");

    if (response.mode == ScriptedResponse::Mode::NeverAnswer)
        return;
    if (response.mode == ScriptedResponse::Mode::Close) {
        socket->disconnectFromHost();
        return;
    }

    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // The length is that of the whole body in each mode that gets this far, so a client can tell
    // that a HeadFirst body is still to come or that a CutShort one is incomplete: of 9 bytes, 4
    // are sent.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";

    socket->write(head);
    switch (response.mode) {
    case ScriptedResponse::Mode::HeadFirst:
        m_heldBodies.append({QPointer<QTcpSocket>(socket), response.body});
        break;
    case ScriptedResponse::Mode::CutShort:
        socket->write(response.body.left(response.body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        return;
    default:
        socket->write(response.body);
    }
    socket->flush();
}

} // namespace norvi::test
