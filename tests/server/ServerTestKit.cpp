/*
 * Drives an identity service that runs in the test's own thread, over real HTTP and WebSocket
 * connections on loopback. The harness sends requests and folds each answer into a Reply. A test
 * device sits on top of it with its own key, signing challenges to enrol, open sessions and prove
 * single calls. Enrolling comes first, because the device id and token it stores feed the later
 * calls and the socket. Waits keep the event loop turning, since a blocking wait would also stop
 * the service from answering.
 */
#include "ServerTestKit.h"

#include "RandomSource.h"
#include "Signing.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

namespace norvi::server::test {

// Reads error.code from the body. The type checks come first because the body is null when the
// answer was not JSON; such answers, and those without an error object, give an empty string.
QString Reply::code() const
{
    if (body.is_object() && body.contains("error") && body["error"].is_object())
        return QString::fromStdString(body["error"].value("code", std::string()));
    return {};
}

QHostAddress loopback(int n)
{
    return QHostAddress(quint32((127u << 24) | quint32(n)));
}

QString repeated(int n, char c)
{
    return QString(n, QLatin1Char(c));
}

QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Types come in the order the service lists them, from a single answer. The device must hold a
// valid token, because the page is expected to contain "items".
QStringList activityTypes(TestDevice &device)
{
    QStringList types;
    const Reply page = device.get(QStringLiteral("/api/v1/activity"));
    for (const Json &item : page.body["items"])
        types << text(item["type"]);
    return types;
}

ServerOptions ServerHarness::defaults()
{
    ServerOptions options;
    options.control = true;
    return options;
}

ServerHarness::ServerHarness(ServerOptions options)
    : m_server(std::make_unique<IdentityServer>(std::move(options)))
{
    // A constructor has no result to report through, so a failed listen ends the whole test
    // process.
    if (!m_server->listen())
        qFatal("the service could not listen on loopback");
}

ServerHarness::~ServerHarness() = default;

// Status 0 means no HTTP answer came, and error then says why. An HTTP failure such as 404 still
// fills status, raw and body and leaves error unset.
Reply ServerHarness::request(const QByteArray &method, const QString &path, const std::optional<Json> &body,
                             const QList<std::pair<QByteArray, QByteArray>> &headers, int timeoutMs)
{
    QNetworkRequest request(QUrl(baseUrl() + path));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("Accept", "application/json");
    QByteArray data;
    if (body) {
        data = QByteArray::fromStdString(body->dump());
        request.setRawHeader("Content-Type", "application/json");
    }
    // These are set after the defaults, so a caller can replace Accept or Content-Type by passing
    // the same name.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = m_network.sendCustomRequest(request, method, data);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    Reply result;
    // A reply that has already finished will not signal again, so its state is checked before
    // waiting; otherwise the wait would run to the timeout.
    if (!reply->isFinished() && !finished.wait(timeoutMs)) {
        reply->abort();
        result.error = QStringLiteral("timeout");
        reply->deleteLater();
        return result;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = status.isValid() ? status.toInt() : 0;
    result.raw = reply->readAll();
    if (result.status == 0)
        result.error = reply->errorString();
    // Parsing without exceptions yields a discarded value for empty or non-JSON text. It becomes
    // null below, while raw keeps the bytes as received.
    result.body = Json::parse(result.raw.constBegin(), result.raw.constEnd(), nullptr, false);
    if (result.body.is_discarded())
        result.body = nullptr;
    reply->deleteLater();
    return result;
}

// Writes the HTTP exchange by hand because QNetworkAccessManager cannot choose the local address,
// and the service should see the call coming from source. The timeout applies to connecting and to
// answering separately, so a call can take up to twice that long.
Reply ServerHarness::requestFrom(const QHostAddress &source, const QByteArray &method, const QString &path,
                                 const std::optional<Json> &body,
                                 const QList<std::pair<QByteArray, QByteArray>> &headers, int timeoutMs)
{
    Reply result;
    QTcpSocket socket;
    if (!socket.bind(source)) {
        result.error = QStringLiteral("cannot bind to ") + source.toString();
        return result;
    }
    // The service runs in this thread: every wait keeps its event loop turning.
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    if (!QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs)) {
        result.error = socket.errorString();
        return result;
    }
    const QByteArray data = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    QByteArray head = method + ' ' + path.toUtf8() +
                      " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_server->port()) +
                      "\r\nAccept: application/json\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(data.size()) + "\r\n";
    if (body)
        head += "Content-Type: application/json\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    socket.write(head + "\r\n" + data);
    QByteArray answer;
    // Done once the head and as much body as it announces are in, or the connection closed.
    const auto complete = [&answer] {
        // With the blank line at offset 100 and a Content-Length of 20, the answer is complete at
        // 124 bytes: 100, the 4 separator bytes, then the body. Without that header the length
        // counts as 0 and the head alone is enough.
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QRegularExpression lengthRe(QStringLiteral("\r\ncontent-length:\\s*(\\d+)"),
                                          QRegularExpression::CaseInsensitiveOption);
        const auto match = lengthRe.match(QString::fromLatin1(answer.left(headEnd + 2)));
        const qsizetype length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        return answer.size() >= headEnd + 4 + length;
    };
    // The outcome is ignored because the bytes received decide the result below. After a timeout,
    // a full head with a partial body still yields its status.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            answer += socket.readAll();
            return complete() || socket.state() != QAbstractSocket::ConnectedState;
        },
        timeoutMs));
    answer += socket.readAll();
    const qsizetype end = answer.indexOf("\r\n\r\n");
    // "HTTP/1.1 200 OK" splits into three parts and the second is the status; fewer than two parts
    // is treated as an incomplete head.
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    if (end < 0 || statusLine.size() < 2) {
        result.error = answer.isEmpty() ? QStringLiteral("no answer") : QStringLiteral("no complete head");
        return result;
    }
    result.status = statusLine[1].toInt();
    result.raw = answer.mid(end + 4);
    result.body = Json::parse(result.raw.constBegin(), result.raw.constEnd(), nullptr, false);
    if (result.body.is_discarded())
        result.body = nullptr;
    return result;
}

// An empty token sends no Authorization header at all, which is how a test makes an anonymous
// call.
Reply ServerHarness::get(const QString &path, const QString &token)
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token.toLatin1()});
    return request("GET", path, std::nullopt, headers);
}

Reply ServerHarness::post(const QString &path, const Json &body, const QString &token)
{
    QList<std::pair<QByteArray, QByteArray>> headers;
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token.toLatin1()});
    return request("POST", path, body, headers);
}

Reply ServerHarness::controlReply(const QByteArray &method, const QString &path,
                                  const std::optional<Json> &body)
{
    return request(method, QStringLiteral("/control/v1") + path, body);
}

// Returns null after a warning for any status outside 200 to 299, including 0 when no answer came.
// Use controlReply to examine a refusal.
Json ServerHarness::control(const QByteArray &method, const QString &path, const std::optional<Json> &body)
{
    const Reply reply = controlReply(method, path, body);
    if (reply.status < 200 || reply.status >= 300) {
        qWarning() << "control" << method << path << "answered" << reply.status << reply.raw;
        return nullptr;
    }
    return reply.body;
}

// Moves the service's clock without real waiting. A refusal shows only as the warning from
// control.
void ServerHarness::advance(qint64 seconds)
{
    control("POST", QStringLiteral("/clock/advance"), Json{{"seconds", seconds}});
}

TestDevice::TestDevice(ServerHarness &server, QString name)
    : m_server(server)
    , m_key(DeviceKey::generate(RandomSource::system()))
    , m_name(std::move(name))
{}

// Asks for a challenge on each call and signs it together with the public key, so the signature
// ties this key to this challenge.
Json TestDevice::enrollBlock()
{
    const Reply challenge = m_server.post(QStringLiteral("/api/v1/device/challenge"));
    const QString value = QString::fromStdString(challenge.body.value("challenge", std::string()));
    return Json{{"name", m_name.toStdString()},
                {"platform", "windows"},
                {"publicKey", m_key.publicKey().toStdString()},
                {"challenge", value.toStdString()},
                {"signature", m_key.sign(signing::enrollMessage(m_key.publicKey(), value)).toStdString()}};
}

Reply TestDevice::signup(const QString &handle, const QString &displayName)
{
    const Reply reply = m_server.post(QStringLiteral("/api/v1/signup/device"),
                                      Json{{"handle", handle.toStdString()},
                                           {"displayName", displayName.toStdString()},
                                           {"locale", "en"},
                                           {"device", enrollBlock()}});
    if (reply.status == 200)
        adopt(reply);
    return reply;
}

// Replaces both values together; a member absent from the answer leaves its field empty.
void TestDevice::adopt(const Reply &enrolled)
{
    m_deviceId = QString::fromStdString(enrolled.body.value("deviceId", std::string()));
    m_token = QString::fromStdString(enrolled.body.value("token", std::string()));
}

// Needs the device id from an earlier enrolment. Only a 200 replaces the token, so after a refusal
// the device goes on using the old one.
Reply TestDevice::session()
{
    const Reply challenge = m_server.post(QStringLiteral("/api/v1/device/challenge"));
    const QString value = QString::fromStdString(challenge.body.value("challenge", std::string()));
    const Reply reply = m_server.post(
        QStringLiteral("/api/v1/device/session"),
        Json{{"deviceId", m_deviceId.toStdString()},
             {"challenge", value.toStdString()},
             {"signature", m_key.sign(signing::sessionMessage(m_deviceId, value)).toStdString()}});
    if (reply.status == 200)
        m_token = QString::fromStdString(reply.body.value("token", std::string()));
    return reply;
}

// Builds "challenge.signature", with the signature covering method, path and challenge. The path
// must be exactly the one requested, so a proof made for GET does not fit a POST to the same path.
QString TestDevice::proof(const QByteArray &method, const QString &fullPath)
{
    const Reply challenge = m_server.post(QStringLiteral("/api/v1/device/challenge"));
    const QString value = QString::fromStdString(challenge.body.value("challenge", std::string()));
    return value + QLatin1Char('.') +
           m_key.sign(signing::sensitiveMessage(QString::fromLatin1(method), fullPath, value));
}

// Sends no token, unlike call, even when the device has one.
Reply TestDevice::post(const QString &path, const Json &body)
{
    if (m_source.isNull())
        return m_server.post(path, body);
    return m_server.requestFrom(m_source, "POST", path, body);
}

Reply TestDevice::get(const QString &path)
{
    return call("GET", path);
}

// With a proof, a challenge is fetched first. That extra request goes out from the default address
// even when a source is set; only the call itself uses the source.
Reply TestDevice::call(const QByteArray &method, const QString &path, const std::optional<Json> &body,
                       bool withProof)
{
    QList<std::pair<QByteArray, QByteArray>> headers{{"Authorization", "Bearer " + m_token.toLatin1()}};
    if (withProof)
        headers.append({"X-Nid-Proof", proof(method, path).toLatin1()});
    if (!m_source.isNull())
        return m_server.requestFrom(m_source, method, path, body, headers);
    return m_server.request(method, path, body, headers);
}

TestDevice::Socket TestDevice::openSocket(const QString &token)
{
    Socket result;
    result.socket = std::make_unique<QWebSocket>();
    // The log is attached before the socket opens, so events sent right after the handshake are
    // recorded too.
    result.log = std::make_unique<EventLog>(result.socket.get());
    QUrl url(m_server.baseUrl());
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/api/v1/ws"));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + (token.isEmpty() ? m_token : token).toLatin1());
    QSignalSpy connected(result.socket.get(), &QWebSocket::connected);
    result.socket->open(request);
    // Either outcome is read from the spy and the log below.
    static_cast<void>(QTest::qWaitFor([&] { return !connected.isEmpty() || result.log->closed(); }, 5000));
    // Stays false for both a refused handshake and a timeout; the log's closed state helps tell
    // them apart.
    result.connected = !connected.isEmpty();
    return result;
}

// Keeps event names in arrival order and drops messages that are not JSON objects with a string
// "event".
EventLog::EventLog(QWebSocket *socket)
{
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
        const Json message = Json::parse(text.toStdString(), nullptr, false);
        if (message.is_object() && message.contains("event") && message["event"].is_string())
            m_events << QString::fromStdString(message["event"].get<std::string>());
    });
    connect(socket, &QWebSocket::disconnected, this, [this] { m_closed = true; });
}

// Looks through everything recorded so far, so an event that arrived earlier satisfies the wait at
// once. Waiting twice for one name does not require two events.
bool EventLog::waitFor(const QString &event, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_events.contains(event); }, timeoutMs);
}

bool EventLog::waitClosed(int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_closed; }, timeoutMs);
}

} // namespace norvi::server::test
