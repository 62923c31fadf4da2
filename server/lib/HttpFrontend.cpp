/*
 * Takes each parsed HTTP request from Qt HttpServer, picks a router by path prefix and writes the
 * result back as JSON. handleRequest is the centre: it resets the connection guard, lets websocket
 * upgrades pass, checks control requests, asks the fault injector about API requests, and then
 * calls run, which turns exceptions into error answers. Sockets that a fault leaves hanging are
 * remembered in m_stalled until releaseStalled cuts them. Paths outside both prefixes get a small
 * HTML page or a 404.
 */
#include "HttpFrontend.h"

#include "ApiError.h"
#include "BodyReader.h"
#include "FaultInjector.h"
#include "GuardedTcpServer.h"
#include "RequestHeaders.h"
#include "Router.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLocale>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <memory>

// GuardedTcpServer logs to this category as well, through its own declaration of it.
Q_LOGGING_CATEGORY(lcHttp, "norvi.server.http", QtInfoMsg)

namespace norvi::server {

namespace {
const QString ApiPrefix = QStringLiteral("/api/v1");
const QString ControlPrefix = QStringLiteral("/control/v1");

QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post:
        return QStringLiteral("POST");
    case QHttpServerRequest::Method::Patch:
        return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Delete:
        return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Put:
        return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Head:
        return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options:
        return QStringLiteral("OPTIONS");
    // Other methods share one name, so they still reach the router and the request counts as
    // "OTHER".
    default:
        return QStringLiteral("OTHER");
    }
}

// Names are compared without regard to case and the first match wins. A missing header and an
// empty one both give an empty result.
QByteArray header(const QHttpServerRequest &request, const QByteArray &name)
{
    const auto headers = request.headers();
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool isWebSocketUpgrade(const QHttpServerRequest &request)
{
    return header(request, "upgrade").trimmed().compare("websocket", Qt::CaseInsensitive) == 0;
}

// date: the Date header's value, left out when empty.
void writeResponse(QHttpServerResponder &responder, const ApiResponse &response, const QByteArray &date = {})
{
    const auto status = static_cast<QHttpServerResponder::StatusCode>(response.status);
    const bool dated = !date.isEmpty();
    // An answer without a body carries no Content-Type.
    if (!response.body) {
        if (dated)
            responder.write({{"Cache-Control", "no-store"}, {"Date", date}}, status);
        else
            responder.write({{"Cache-Control", "no-store"}}, status);
        return;
    }
    // Text that is not valid UTF-8 gets replacement characters; the default error handler would
    // throw here, outside the try block of run.
    const QByteArray text =
        QByteArray::fromStdString(response.body->dump(-1, ' ', false, Json::error_handler_t::replace));
    if (dated)
        responder.write(text,
                        {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}, {"Date", date}},
                        status);
    else
        responder.write(text, {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}}, status);
}

// The head announces the whole body, which never arrives: a client sees an answer start and then
// nothing more, as with a server that hangs while sending.
void writeHeadAndHalfBody(QHttpServerResponder &responder, const ApiResponse &response)
{
    const QByteArray body =
        response.body
            ? QByteArray::fromStdString(response.body->dump(-1, ' ', false, Json::error_handler_t::replace))
            : QByteArray();
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.status));
    // Content-Length gives the full size although half is sent. For a body of 101 bytes the client
    // is told 101, receives 50 and keeps waiting for the other 51.
    responder.writeHeaders({{"Content-Type", "application/json"},
                            {"Cache-Control", "no-store"},
                            {"Content-Length", QByteArray::number(body.size())}});
    responder.writeBody(body.left(body.size() / 2));
}

ApiResponse errorResponse(const ApiError &error)
{
    return ApiResponse::json(error.toJson(), error.status());
}

// The web pages the client links to (account website, product pages, invitation links). This
// service has no web front: each page says what plays its part.
std::optional<QByteArray> webPage(const QString &path)
{
    // The prefix "/products/" is 10 characters long, so a name must follow it and hold no further
    // slash: "/products/abc" gives a page, "/products/" and "/products/a/b" do not. The name comes
    // from the request and is escaped before it enters the HTML.
    QString title;
    if (path == QLatin1String("/account"))
        title = QStringLiteral("Norvi ID web account");
    else if (path.startsWith(QLatin1String("/products/")) && path.size() > 10 &&
             !path.mid(10).contains(QLatin1Char('/')))
        title = QStringLiteral("Norvi product: ") + path.mid(10).toHtmlEscaped();
    else if (path == QLatin1String("/contacts/accept"))
        title = QStringLiteral("Trusted contact invitation");
    else
        return std::nullopt;
    return QStringLiteral(
               "<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body>"
               "<h1>%1</h1><p>This is the reference identity service. What a browser would do here is "
               "done with <code>norvi-devctl</code>; see <code>server/README.md</code>.</p></body></html>")
        .arg(title)
        .toUtf8();
}
} // namespace

HttpFrontend::HttpFrontend(Router &api, Router *control, FaultInjector &faults,
                           const GuardedTcpServer::Limits &limits, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_api(api)
    , m_control(control)
    , m_faults(faults)
    , m_tcp(new GuardedTcpServer(limits, this))
    , m_maxRequestBytes(limits.maxRequestBytes)
{}

// The server listens before it is bound to Qt HttpServer. The port is read back from the socket,
// because a requested port of 0 is replaced by the system's pick.
quint16 HttpFrontend::listenLoopback(quint16 port)
{
    if (!m_tcp->listen(QHostAddress::LocalHost, port))
        return 0;
    bind(m_tcp);
    return m_tcp->serverPort();
}

QTcpSocket *HttpFrontend::connectionOf(const QWebSocket &socket) const
{
    // Qt HttpServer hands the connection to its websocket server, which wraps it without taking
    // it over: it stays with the listening server that accepted it.
    const auto connections = m_tcp->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
    // The peer's address and port together with the local port tell apart the connections open at
    // one time, so they identify the one under the websocket.
    for (QTcpSocket *connection : connections) {
        if (connection->peerPort() == socket.peerPort() && connection->localPort() == socket.localPort() &&
            connection->peerAddress() == socket.peerAddress())
            return connection;
    }
    return socket.findChild<QTcpSocket *>();
}

void HttpFrontend::releaseStalled()
{
    // The list is emptied before any socket is aborted, so handlers that run during abort() find
    // it already clear. A QPointer is null when its socket was deleted in the meantime.
    const auto stalled = std::exchange(m_stalled, {});
    for (const QPointer<QTcpSocket> &socket : stalled) {
        if (socket)
            socket->abort();
    }
}

// Control requests come through here too, so the hook runs before both routers. It sits inside the
// try block, so a failing hook also becomes an error answer. An ApiError keeps its own status and
// code, while other standard exceptions are logged and answered with a general 500 that does not
// reveal their text.
ApiResponse HttpFrontend::run(Router &router, ApiRequest &request)
{
    try {
        if (m_beforeRequest)
            m_beforeRequest();
        return router.dispatch(request);
    } catch (const ApiError &error) {
        return errorResponse(error);
    } catch (const std::exception &error) {
        qCWarning(lcHttp) << request.method << request.path << "failed:" << error.what();
        return errorResponse(ApiError(500, QStringLiteral("INTERNAL"), QStringLiteral("internal error")));
    }
}

// Every path returns true, which tells Qt HttpServer that the request is taken, even where no
// answer is written.
bool HttpFrontend::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Comes first, so that the deadline stops and the byte count is back at zero whichever way the
    // request goes on.
    m_tcp->requestHandled(socket);
    const QUrl url = request.url();
    // Routing uses the encoded path, where an escaped slash stays %2F and cannot pass for a
    // separator. decodedPath below has it as a plain slash.
    const QString path = url.path(QUrl::FullyEncoded);
    if (path == ApiPrefix + QStringLiteral("/ws") && isWebSocketUpgrade(request)) {
        // Writing nothing lets Qt HttpServer hand the connection to its websocket server; the
        // token is checked once the socket arrives.
        m_tcp->release(socket);
        return true;
    }

    QHttpServerResponder responder = makeResponder(request, socket);
    ApiRequest api;
    api.method = methodName(request.method());
    api.path = path;
    api.decodedPath = url.path();
    api.query = QUrlQuery(url);
    api.authorization = header(request, "authorization");
    api.proof = header(request, "x-nid-proof");
    api.peer = request.remoteAddress();

    // The slash is part of the test, so "/api/v1" and "/api/v1/security" belong to the API but
    // "/api/v1x" does not.
    const bool isApi = path == ApiPrefix || path.startsWith(ApiPrefix + QLatin1Char('/'));
    const bool isControl = path.startsWith(ControlPrefix + QLatin1Char('/'));
    Router *router = isApi ? &m_api : nullptr;
    // Without a control router this branch is skipped, router stays null and the request ends as a
    // 404 like an unknown path.
    if (isControl && m_control) {
        // The control surface acts for other people: only this machine may use it, and never a
        // web page (browsers send Origin with the writes a page makes, and a rebound host name
        // in Host with every request).
        if (!api.peer.isLoopback() || !header(request, "origin").isEmpty() ||
            !isLoopbackHost(header(request, "host"))) {
            writeResponse(responder,
                          errorResponse(ApiError::forbidden(QStringLiteral("FORBIDDEN"),
                                                            QStringLiteral("control is local only"))));
            return true;
        }
        router = m_control;
    }
    if (!router) {
        const auto page = api.method == QLatin1String("GET") ? webPage(api.decodedPath) : std::nullopt;
        if (page)
            responder.write(*page, {{"Content-Type", "text/html; charset=utf-8"}},
                            QHttpServerResponder::StatusCode::Ok);
        else
            writeResponse(responder, errorResponse(ApiError::notFound(QStringLiteral("no such operation"))));
        return true;
    }

    FaultInjector::Decision fault;
    if (isApi) {
        // Counted before faults are applied, so held and forced requests are included. The
        // injector gets the path without the prefix: "/api/v1/security" becomes "/security".
        ++m_requestCounts[api.method + QLatin1Char(' ') + path];
        fault = m_faults.next(path.mid(ApiPrefix.size()));
    }
    if (fault.stall) {
        qCDebug(lcHttp) << api.method << path << "held without an answer (fault)";
        // The router has not run, so a stalled request changes no state beyond its count and the
        // used-up fault.
        m_stalled.append(QPointer<QTcpSocket>(socket));
        return true;
    }

    ApiResponse response;
    // A forced answer replaces the router call altogether: the body is not parsed and the
    // operation does not happen.
    if (fault.forced) {
        response = errorResponse(ApiError(fault.forced->status, fault.forced->code,
                                          fault.forced->message.isEmpty() ? QStringLiteral("injected fault")
                                                                          : fault.forced->message));
    } else {
        // Covers the size check and the body parser, which run outside the try block of run. The
        // size is checked exactly here because the guard allows for the head: with a limit of
        // 1000, an unannounced body of 1200 bytes stays under the guard's 17384 but is refused
        // now.
        try {
            if (request.body().size() > m_maxRequestBytes)
                throw ApiError(413, QStringLiteral("PAYLOAD_TOO_LARGE"),
                               QStringLiteral("the request is too large"));
            api.body = parseRequestBody(request.body());
            response = run(*router, api);
        } catch (const ApiError &error) {
            response = errorResponse(error);
        }
    }
    qCDebug(lcHttp) << api.method << path << "->" << response.status;

    // Unless the answer was forced, the operation has already taken effect although the client
    // never gets the whole answer. A delay drawn for the same request is used up but not applied.
    if (fault.stallBody) {
        qCDebug(lcHttp) << api.method << path << "body held after the head (fault)";
        writeHeadAndHalfBody(responder, response);
        m_stalled.append(QPointer<QTcpSocket>(socket));
        return true;
    }

    if (fault.delayMs > 0) {
        // The responder can only be moved, so a shared pointer keeps it alive until the timer
        // fires. The operation has already run and only its answer waits. Date is made when the
        // answer is sent, so it shows the time after the delay, and nothing is written if the
        // client has left by then.
        auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(fault.delayMs, this, [this, held, guard, response] {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                writeResponse(*held, response, dateHeader());
        });
        return true;
    }
    writeResponse(responder, response, dateHeader());
    return true;
}

// An unset clock gives an empty value, which makes writeResponse leave the header out. The C
// locale keeps day and month names English on every system, so 0 ms becomes "Thu, 01 Jan 1970
// 00:00:00 GMT". GMT is appended outside the pattern, where its M would be read as the month.
QByteArray HttpFrontend::dateHeader() const
{
    if (!m_nowMs)
        return {};
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_nowMs(), QTimeZone::utc());
    return QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " GMT";
}

// Called by Qt HttpServer for requests that handleRequest declines; the answer has the same JSON
// form as other unknown operations.
void HttpFrontend::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    writeResponse(responder, errorResponse(ApiError::notFound(QStringLiteral("no such operation"))));
}

} // namespace norvi::server
