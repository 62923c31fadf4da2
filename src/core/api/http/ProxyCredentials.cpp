/*
 * Answers proxy login requests from one set of credentials shared by the watched managers and
 * sockets. Both watch() overloads work out whether that set was already tried and pass this to
 * answer(), which fills the authenticator before returning or leads to wanted(). From there
 * askUser() runs on the event loop, stores the reply in m_credentials, announces it with changed()
 * and hands it to remember(). load() fills the same member from the store, and without a handler
 * from setAsk() no question is put.
 */
#include "api/http/ProxyCredentials.h"

#include "api/http/ApiLog.h"
#include "async/Detached.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include <nlohmann/json.hpp>

namespace norvi {

using http::lcApi;

namespace {

// Set on a socket once it was given credentials: it asks again only when they were turned down.
constexpr char kGivenProperty[] = "norviProxyCredentialsGiven";

QString hostOf(const QNetworkProxy &proxy)
{
    return QStringLiteral("%1:%2").arg(proxy.hostName()).arg(proxy.port());
}

} // namespace

ProxyCredentials::ProxyCredentials(QObject *parent)
    : QObject(parent)
{}

ProxyCredentials::~ProxyCredentials() = default;

void ProxyCredentials::watch(QNetworkAccessManager &network)
{
    connect(&network, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            [this](const QNetworkProxy &proxy, QAuthenticator *authenticator) {
                // The manager hands back the authenticator it sent: holding ours, they were
                // turned down.
                const bool tried = m_credentials && authenticator->user() == m_credentials->user &&
                                   authenticator->password() == m_credentials->password;
                answer(proxy, authenticator, tried);
            });
    // The manager keeps the credentials that worked once and offers them again unasked; those
    // turned down go from there too, from the event loop (never inside the manager's question).
    connect(this, &ProxyCredentials::forgotten, &network, &QNetworkAccessManager::clearAccessCache,
            Qt::QueuedConnection);
}

void ProxyCredentials::watch(QWebSocket &socket)
{
    connect(&socket, &QWebSocket::proxyAuthenticationRequired, this,
            [this, socket = QPointer<QWebSocket>(&socket)](const QNetworkProxy &proxy,
                                                           QAuthenticator *authenticator) {
                // Read before answer() and set after it, so a socket's first request counts as
                // untried and the next one as a refusal.
                const bool tried = socket && socket->property(kGivenProperty).toBool();
                answer(proxy, authenticator, tried);
                // An empty user means answer() had nothing to give; the socket stays unmarked, so
                // credentials that arrive later still get their first try.
                if (socket && !authenticator->user().isEmpty())
                    socket->setProperty(kGivenProperty, true);
            });
}

void ProxyCredentials::answer(const QNetworkProxy &proxy, QAuthenticator *authenticator, bool tried)
{
    const QString host = hostOf(proxy);
    // Kept because turnedDown() is told no proxy and needs a host for the log and the new
    // question.
    m_lastHost = host;
    // forget() empties m_credentials, so the block below is skipped and control falls through to
    // wanted().
    if (m_credentials && tried) {
        forget();
    }
    if (m_credentials) {
        authenticator->setUser(m_credentials->user);
        authenticator->setPassword(m_credentials->password);
        return;
    }
    // Left empty, the call fails as refused by the proxy; the user is asked meanwhile.
    wanted(host);
}

void ProxyCredentials::turnedDown()
{
    // Once the credentials are gone, further reports of the same refusal do nothing.
    if (!m_credentials)
        return;
    forget();
    wanted(m_lastHost);
}

void ProxyCredentials::forget()
{
    qCInfo(lcApi).noquote() << "the proxy" << m_lastHost << "turned the credentials down";
    m_credentials.reset();
    Q_EMIT forgotten();
    // Passing no credentials makes remember() write an empty value, so the refused ones are not
    // loaded at the next start. The write is detached because answer() must not wait for it.
    runDetached(remember(std::nullopt), lcApi, "forgetting the proxy's credentials");
}

void ProxyCredentials::wanted(const QString &proxyHost)
{
    // m_askQueued covers the time until the timer fires, m_asking the time the question is open.
    // An unset m_declined equals no host, so it blocks nothing.
    if (!m_ask || m_asking || m_askQueued || m_declined == proxyHost)
        return;
    // Qt waits inside this call for the authenticator; the question is put from the event loop.
    m_askQueued = true;
    // With this as context object, the timer's call is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, [this, proxyHost] {
        m_askQueued = false;
        runDetached(askUser(proxyHost), lcApi, "asking for the proxy's credentials");
    });
}

QCoro::Task<> ProxyCredentials::askUser(QString proxyHost)
{
    // Checked again because load() may have supplied credentials since the question was queued.
    if (m_asking || m_credentials)
        co_return;
    m_asking = true;
    // The object can be destroyed while the question is open, so members are touched after the
    // co_await only once self is checked.
    QPointer<ProxyCredentials> self(this);
    std::optional<Answer> given;
    try {
        given = co_await m_ask(proxyHost);
    } catch (...) {
        // Without this reset a failed question would block all later ones. m_declined stays as it
        // was, so the next request from the proxy may ask again.
        if (self)
            m_asking = false;
        throw;
    }
    if (!self)
        co_return;
    m_asking = false;
    // A reply with an empty user name counts as a cancel.
    if (!given || given->credentials.user.isEmpty()) {
        qCInfo(lcApi).noquote() << "no credentials for the proxy" << proxyHost;
        m_declined = proxyHost;
        co_return;
    }
    m_declined.reset();
    m_credentials = given->credentials;
    qCInfo(lcApi).noquote() << "credentials for the proxy" << proxyHost << "given"
                            << (given->remember ? "and remembered" : "for this run");
    // Taken before changed() is emitted, since a slot may run at once and alter m_credentials.
    // When the user chose not to remember, this is empty and remember() clears what the store
    // held.
    const std::optional<Credentials> kept = given->remember ? m_credentials : std::nullopt;
    Q_EMIT changed();
    co_await remember(kept);
}

QCoro::Task<> ProxyCredentials::remember(std::optional<Credentials> credentials)
{
    if (!m_store.write)
        co_return;
    // Made before the co_await: GCC 12 mishandles a temporary of a conditional inside one.
    QByteArray value;
    if (credentials)
        value = encode(*credentials);
    // No member is used after this co_await, so no QPointer guard is needed here.
    const bool stored = co_await m_store.write(std::move(value));
    if (!stored)
        qCInfo(lcApi) << "the secret store did not take the proxy's credentials";
}

QCoro::Task<> ProxyCredentials::load()
{
    if (!m_store.read)
        co_return;
    QPointer<ProxyCredentials> self(this);
    const std::optional<QByteArray> value = co_await m_store.read();
    // Credentials the user entered while the store was being read win over the stored ones.
    if (!self || !value || value->isEmpty() || m_credentials)
        co_return;
    if (std::optional<Credentials> credentials = decode(*value)) {
        m_credentials = std::move(credentials);
        qCInfo(lcApi) << "remembered proxy credentials loaded";
        Q_EMIT changed();
    } else {
        qCInfo(lcApi) << "the remembered proxy credentials cannot be read; ignored";
    }
}

void ProxyCredentials::askAgain()
{
    m_declined.reset();
}

QByteArray ProxyCredentials::encode(const Credentials &credentials)
{
    const nlohmann::ordered_json value{{"user", credentials.user.toStdString()},
                                       {"password", credentials.password.toStdString()}};
    return QByteArray::fromStdString(value.dump());
}

std::optional<ProxyCredentials::Credentials> ProxyCredentials::decode(const QByteArray &value)
{
    // With exceptions switched off, damaged text gives a discarded value, which is not an object
    // and so ends as nullopt.
    const nlohmann::ordered_json json = nlohmann::ordered_json::parse(value.toStdString(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto user = json.find("user");
    const auto password = json.find("password");
    if (user == json.end() || !user->is_string() || password == json.end() || !password->is_string())
        return std::nullopt;
    Credentials credentials{QString::fromStdString(user->get<std::string>()),
                            QString::fromStdString(password->get<std::string>())};
    // Same rule as in askUser(): without a user name there are no credentials.
    if (credentials.user.isEmpty())
        return std::nullopt;
    return credentials;
}

} // namespace norvi
