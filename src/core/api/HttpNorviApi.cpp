#include "HttpNorviApi.h"

#include "Signing.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "api/FormatError.h"
#include "api/http/Answer.h"
#include "api/http/ApiLog.h"
#include "api/http/ProxyCredentials.h"
#include "api/http/ProxySetting.h"
#include "api/http/SharedTokenRequest.h"
#include "system/ServerAddress.h"
#include "time/Clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

namespace norvi {

using http::jsonText;
using http::lcApi;

namespace {

// The token is renewed this long before it expires, so that a call never carries a token that
// runs out on its way.
constexpr qint64 tokenMarginSeconds = 120;

struct LaterDeleter
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Errors that Qt derives from an HTTP status: the answer itself arrived and is read as one.
// Everything else (refused, reset, TLS, a body cut short) is a transport failure.
bool isStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

// The code of a failure on the way to the service: a proxy that refused or cannot be reached, a
// certificate that is not the service's (something in between answers, typically a captive
// portal), or the network.
QLatin1String transportFailureCode(QNetworkReply::NetworkError error, bool viaProxy)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
        // Through a proxy, the connection that failed was the one to the proxy (Qt names it so).
        return viaProxy ? ErrorCode::proxyRefused : ErrorCode::network;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return ErrorCode::proxyRefused;
    case QNetworkReply::SslHandshakeFailedError:
        return ErrorCode::networkSignIn;
    default:
        return ErrorCode::network;
    }
}

} // namespace

bool HttpNorviApi::isForeignAnswer(int status, const QString &contentType)
{
    // The service never redirects and answers everything, errors included, in JSON; an empty
    // answer (204, or a body-less error) carries no type at all.
    if (status >= 300 && status < 400)
        return true;
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type == QLatin1String("text/html");
}

HttpNorviApi::HttpNorviApi(QUrl baseUrl, QNetworkAccessManager &network, Clock &clock, Options options,
                           QObject *parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_network(network)
    , m_clock(clock)
    , m_serviceClock(clock)
    , m_options(options)
{}

HttpNorviApi::HttpNorviApi(QUrl baseUrl, QNetworkAccessManager &network, QObject *parent)
    : HttpNorviApi(std::move(baseUrl), network, Clock::system(), Options{}, parent)
{}

HttpNorviApi::~HttpNorviApi() = default;

void HttpNorviApi::attach(std::optional<DeviceIdentity> identity)
{
    m_identity = std::move(identity);
    m_token.clear();
    m_tokenExpiry = QDateTime();
    // Callers already waiting keep their exchange; the next caller starts one for this identity.
    m_pendingToken.reset();
    ++m_generation;
}

QNetworkProxy HttpNorviApi::socketProxy() const
{
    return m_network.proxy();
}

void HttpNorviApi::setBaseUrl(const QUrl &url)
{
    m_baseUrl = url;
    // A token of one service means nothing to another; waiters of an exchange keep theirs.
    attach(std::move(m_identity));
}

void HttpNorviApi::setProxyCredentials(ProxyCredentials *credentials)
{
    m_proxyCredentials = credentials;
    if (credentials)
        credentials->watch(m_network);
}

void HttpNorviApi::prepareSocket(QWebSocket &socket)
{
    if (m_proxyCredentials)
        m_proxyCredentials->watch(socket);
}

QUrl HttpNorviApi::wsUri() const
{
    return http::webSocketUrl(m_baseUrl);
}

const DeviceIdentity &HttpNorviApi::identity() const
{
    if (!m_identity)
        throw ApiException(QString(ErrorCode::unauthorized), QStringLiteral("no device identity"), 401);
    return *m_identity;
}

bool HttpNorviApi::hasFreshToken() const
{
    return !m_token.isEmpty() && m_tokenExpiry.isValid() &&
           m_serviceClock.now() < m_tokenExpiry.addSecs(-tokenMarginSeconds);
}

QCoro::Task<QString> HttpNorviApi::deviceToken()
{
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return, which would empty the
    // cache.
    if (hasFreshToken())
        co_return QString(m_token);
    std::shared_ptr<http::SharedTokenRequest> pending = m_pendingToken;
    if (!pending) {
        pending = std::make_shared<http::SharedTokenRequest>();
        m_pendingToken = pending;
        // Runs on its own, so the exchange finishes for the other waiters even when this
        // caller stops waiting.
        runTokenExchange(pending, m_generation);
    }
    co_return co_await http::SharedTokenRequest::wait(std::move(pending));
}

void HttpNorviApi::invalidateToken(const QString &rejected)
{
    if (!rejected.isEmpty() && m_token == rejected) {
        m_token.clear();
        m_tokenExpiry = QDateTime();
    }
}

QCoro::Task<> HttpNorviApi::runTokenExchange(std::shared_ptr<http::SharedTokenRequest> request,
                                             quint64 generation)
{
    QPointer<HttpNorviApi> self(this);
    std::exception_ptr failure;
    TokenGrant grant;
    try {
        grant = co_await newToken();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        if (m_pendingToken == request)
            m_pendingToken.reset();
        // A failed exchange leaves an older token as it was.
        if (!failure && generation == m_generation) {
            m_token = grant.token;
            m_tokenExpiry = grant.expiresAt;
        }
    }
    if (failure)
        request->fail(failure);
    else
        request->resolve(grant.token);
}

QCoro::Task<HttpNorviApi::TokenGrant> HttpNorviApi::newToken()
{
    const DeviceIdentity device = identity();
    const QString challengeText = co_await challenge();
    Json body = Json::object();
    body["deviceId"] = jsonText(device.deviceId);
    body["challenge"] = jsonText(challengeText);
    body["signature"] = jsonText(device.key.sign(signing::sessionMessage(device.deviceId, challengeText)));
    const std::optional<Json> answer = co_await post(QStringLiteral("/device/session"), body, false);
    if (!answer)
        throw FormatError(QStringLiteral("the answer to /device/session is empty"));
    const DeviceEnrolled enrolled = DeviceEnrolled::fromJson(*answer);
    qCDebug(lcApi) << "device token renewed; expires" << enrolled.expiresAt;
    co_return TokenGrant{enrolled.token, enrolled.expiresAt};
}

QCoro::Task<QString> HttpNorviApi::challenge()
{
    const std::optional<Json> answer =
        co_await post(QStringLiteral("/device/challenge"), std::nullopt, false);
    if (!answer)
        throw FormatError(QStringLiteral("the answer to /device/challenge is empty"));
    co_return Challenge::fromJson(*answer).challenge;
}

QCoro::Task<QString> HttpNorviApi::proof(QByteArray method, QString fullPath)
{
    identity(); // no challenge is spent for a device that could not sign it
    const QString challengeText = co_await challenge();
    const QString message =
        signing::sensitiveMessage(QString::fromLatin1(method).toUpper(), fullPath, challengeText);
    co_return challengeText + QLatin1Char('.') + identity().key.sign(message);
}

QCoro::Task<http::Json> HttpNorviApi::enroll(NewDevice device)
{
    const QString challengeText = co_await challenge();
    const QString publicKey = device.key.publicKey();
    Json object = Json::object();
    object["name"] = jsonText(device.name);
    object["platform"] = jsonText(wireName(device.platform));
    object["publicKey"] = jsonText(publicKey);
    object["challenge"] = jsonText(challengeText);
    object["signature"] = jsonText(device.key.sign(signing::enrollMessage(publicKey, challengeText)));
    co_return object;
}

QCoro::Task<std::optional<http::Json>> HttpNorviApi::send(QByteArray method, QString path, bool auth,
                                                          SendOptions options)
{
    // Before any token or proof is made: over plain http to another computer both would be
    // readable by anyone on the way. Start-up refuses such an address already; this holds for
    // every other way a client gets one.
    if (!ServerAddress::isAllowed(m_baseUrl))
        throw ApiException(QString(ErrorCode::network),
                           QStringLiteral("the server address is not https:// and not this computer"), 0);
    // The client may go away while a call waits; the call then ends without touching it.
    const QPointer<HttpNorviApi> self(this);
    const auto ensureAlive = [&self] {
        if (!self)
            throw ApiException(QString(ErrorCode::network), QStringLiteral("the client was closed"), 0);
    };

    // "." and ".." cannot be escaped: every layer reads them as steps of the path, so an id like
    // that from the service would address another resource.
    for (const QStringView segment : QStringView(path).split(QLatin1Char('/'))) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            throw FormatError(QStringLiteral("an id from the service cannot be part of an address"));
    }
    QNetworkRequest request(http::apiUrl(m_baseUrl, path, options.query));
    // A redirect is handed back as the answer: following it would carry the token and the
    // proof to wherever it points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    std::optional<QByteArray> payload;
    if (options.body) {
        request.setRawHeader("Content-Type", "application/json");
        payload = http::encodeJson(*options.body);
    }
    QString usedToken;
    if (auth) {
        usedToken = co_await deviceToken();
        ensureAlive();
        request.setRawHeader("Authorization", "Bearer " + usedToken.toUtf8());
    }
    if (options.sensitive) {
        const QString value = co_await proof(method, QLatin1String(http::apiPrefix) + path);
        ensureAlive();
        request.setRawHeader("X-Nid-Proof", value.toUtf8());
    }

    const RawAnswer answer = co_await transmit(request, method, payload);
    ensureAlive();
    qCDebug(lcApi).noquote() << method << path << "->" << answer.status;

    if (answer.status == 401 && auth && !options.retried) {
        // Another call may already have replaced the rejected token; keep that one.
        invalidateToken(usedToken);
        options.retried = true;
        co_return co_await send(std::move(method), std::move(path), auth, std::move(options));
    }
    co_return http::decodeAnswer(answer.status, answer.body);
}

QCoro::Task<HttpNorviApi::RawAnswer> HttpNorviApi::transmit(QNetworkRequest request, QByteArray method,
                                                            std::optional<QByteArray> body)
{
    const QString scheme = request.url().scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Qt would also read file: and data: addresses; the service is only ever reached over HTTP.
        throw ApiException(QString(ErrorCode::network),
                           QStringLiteral("the server address must begin with http:// or https://"), 0);
    }
    const QString path = request.url().path();
    // The reply outlives a client deleted while it waits (the network manager is not ours), so
    // nothing of the client may be touched once the wait is over unless it is still there.
    const QPointer<HttpNorviApi> self(this);

    QNetworkReply *reply = body ? m_network.sendCustomRequest(request, method, *body)
                                : m_network.sendCustomRequest(request, method);
    const std::unique_ptr<QNetworkReply, LaterDeleter> owned(reply);

    // One watchdog on the injected clock: first for the head, then for each pause of the body,
    // so a peer that stops sending mid-body cannot hold the call (and every caller waiting on a
    // shared token exchange) forever. QNetworkRequest's transfer timeout would not run on the
    // injected clock.
    enum class Cut
    {
        none,
        noHead,
        bodyStalled,
        tooLarge,
    };
    auto cut = std::make_shared<Cut>(Cut::none);
    ClockTimer *watchdog = m_clock.createTimer(reply);
    watchdog->setSingleShot(true);
    connect(watchdog, &ClockTimer::timeout, reply, [reply, cut] {
        *cut = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() ? Cut::bodyStalled
                                                                                    : Cut::noHead;
        reply->abort();
    });
    const qint64 maxBytes = m_options.maxBodyBytes;
    const auto refuseIfTooLarge = [reply, cut, maxBytes](qint64 bytes) {
        if (bytes <= maxBytes || *cut != Cut::none)
            return false;
        *cut = Cut::tooLarge;
        reply->abort();
        return true;
    };
    const auto bodyIdle = m_options.bodyIdleTimeout;
    // The service's Date is compared with the local time the head arrived, not the time a slow
    // body ended.
    auto headArrived = std::make_shared<QDateTime>();
    Clock *clock = &m_clock;
    connect(reply, &QNetworkReply::metaDataChanged, watchdog,
            [reply, watchdog, refuseIfTooLarge, bodyIdle, headArrived, clock] {
                if (!headArrived->isValid())
                    *headArrived = clock->now();
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                if (length.isValid() && refuseIfTooLarge(length.toLongLong()))
                    return;
                watchdog->start(bodyIdle);
            });
    connect(reply, &QNetworkReply::downloadProgress, watchdog,
            [watchdog, refuseIfTooLarge, bodyIdle](qint64 received, qint64) {
                if (!refuseIfTooLarge(received))
                    watchdog->start(bodyIdle);
            });
    watchdog->start(m_options.headTimeout);

    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    if (!self)
        throw ApiException(QString(ErrorCode::network), QStringLiteral("the client was closed"), 0);
    watchdog->stop();

    switch (*cut) {
    case Cut::none:
        break;
    case Cut::noHead:
        qCInfo(lcApi).noquote() << method << path << "no answer head in time";
        throw ApiException(QString(ErrorCode::network), QStringLiteral("timeout"), 0);
    case Cut::bodyStalled:
        qCInfo(lcApi).noquote() << method << path << "the answer stopped arriving";
        throw ApiException(QString(ErrorCode::network), QStringLiteral("timeout"), 0);
    case Cut::tooLarge:
        qCInfo(lcApi).noquote() << method << path << "answer larger than" << maxBytes << "bytes; dropped";
        throw ApiException(QString(ErrorCode::network), QStringLiteral("the answer is too large"), 0);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (!status.isValid() || (error != QNetworkReply::NoError && !isStatusError(error))) {
        qCInfo(lcApi).noquote() << method << path << "transport failure" << error;
        throw ApiException(QString(transportFailureCode(
                               error, ProxySetting::goesThroughProxy(m_network.proxy(), reply->url()))),
                           reply->errorString(), 0);
    }
    const bool viaProxy = ProxySetting::goesThroughProxy(m_network.proxy(), reply->url());
    if (status.toInt() == 401 && viaProxy && m_proxyCredentials && m_proxyCredentials->hasCredentials() &&
        isForeignAnswer(status.toInt(), reply->header(QNetworkRequest::ContentTypeHeader).toString())) {
        // Not the service's 401 (which is JSON): a proxy that refuses the login it was given.
        qCInfo(lcApi).noquote() << method << path << "the proxy refused its credentials";
        m_proxyCredentials->turnedDown();
        throw ApiException(QString(ErrorCode::proxyRefused), QStringLiteral("the proxy refused the login"),
                           0);
    }
    if (isForeignAnswer(status.toInt(), reply->header(QNetworkRequest::ContentTypeHeader).toString())) {
        // Not the service: a network that wants its users to sign in first answers every
        // address with its own page (or a redirect to it).
        qCInfo(lcApi).noquote() << method << path << "answered by something other than the service"
                                << status.toInt();
        throw ApiException(QString(ErrorCode::networkSignIn), QStringLiteral("the network answered instead"),
                           0);
    }
    // Whatever the status, the answer came from the service and dates it.
    m_serviceClock.observeDateHeader(reply->rawHeader("Date"),
                                     headArrived->isValid() ? *headArrived : m_clock.now());
    if (reply->bytesAvailable() > maxBytes) {
        qCInfo(lcApi).noquote() << method << path << "answer larger than" << maxBytes << "bytes; dropped";
        throw ApiException(QString(ErrorCode::network), QStringLiteral("the answer is too large"), 0);
    }
    co_return RawAnswer{status.toInt(), reply->readAll()};
}

QCoro::Task<http::Json> HttpNorviApi::get(QString path, bool auth, std::optional<http::QueryItems> query)
{
    SendOptions options;
    options.query = std::move(query);
    std::optional<Json> value = co_await send("GET", path, auth, std::move(options));
    if (!value)
        throw FormatError(QStringLiteral("the answer to GET %1 is empty").arg(path));
    co_return std::move(*value);
}

QCoro::Task<std::optional<http::Json>> HttpNorviApi::post(QString path, std::optional<Json> body, bool auth,
                                                          bool sensitive)
{
    SendOptions options;
    options.body = body ? std::move(*body) : Json::object();
    options.sensitive = sensitive;
    co_return co_await send("POST", std::move(path), auth, std::move(options));
}

QCoro::Task<std::optional<http::Json>> HttpNorviApi::patch(QString path, Json body)
{
    SendOptions options;
    options.body = std::move(body);
    co_return co_await send("PATCH", std::move(path), true, std::move(options));
}

QCoro::Task<> HttpNorviApi::deleteAt(QString path, bool sensitive)
{
    SendOptions options;
    options.sensitive = sensitive;
    co_await send("DELETE", std::move(path), true, std::move(options));
}

} // namespace norvi
