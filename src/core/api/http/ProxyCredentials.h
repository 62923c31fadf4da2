#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkProxy;
class QWebSocket;

namespace norvi {

// The user name and password a proxy on the way asks for. Qt asks for them while it waits
// (proxyAuthenticationRequired must fill the authenticator before it returns), so they are kept
// here once given: the calls of the manager and the websocket get them at once. When a proxy asks
// and none are known, the call fails as before (PROXY_REFUSED) and the user is asked, once, from
// the event loop: one question at a time, and none again after a cancel until askAgain() (the
// user's "Reconnect now") or until another proxy asks. An answer raises changed(), which the
// channel follows with a reconnection (whose resync refreshes the pages). Credentials the proxy
// turns down (it asks again for the ones just given) are forgotten, and the user is asked again.
//
// The password never reaches a log or the settings; with "remember" it goes to the store handed
// in (the system's secret store), which load() reads at start.
class ProxyCredentials : public QObject
{
    Q_OBJECT
public:
    struct Credentials
    {
        QString user;
        QString password;
        bool operator==(const Credentials &other) const = default;
    };

    struct Answer
    {
        Credentials credentials;
        bool remember = false;
    };

    // The question to the user; nothing when they cancelled. proxyHost is "host:port".
    using Ask = std::function<QCoro::Task<std::optional<Answer>>(QString proxyHost)>;

    // Where remembered credentials are kept: read gives nothing when none are; an empty value
    // written forgets them.
    struct Store
    {
        std::function<QCoro::Task<std::optional<QByteArray>>()> read;
        std::function<QCoro::Task<bool>(QByteArray value)> write;
    };

    explicit ProxyCredentials(QObject *parent = nullptr);
    ~ProxyCredentials() override;

    void setAsk(Ask ask) { m_ask = std::move(ask); }
    void setStore(Store store) { m_store = std::move(store); }

    // Answers the manager's proxies from here.
    void watch(QNetworkAccessManager &network);
    // Answers this socket's proxy from here (a socket that asks twice for one connection was
    // turned down).
    void watch(QWebSocket &socket);

    // Reads remembered credentials from the store, if there is one.
    QCoro::Task<> load();

    // A cancelled question may be put again (the user asked to reconnect).
    void askAgain();

    bool hasCredentials() const { return m_credentials.has_value(); }
    bool isAsking() const { return m_asking; }

    // What the store holds for credentials, and back; nothing from a value that is not one.
    static QByteArray encode(const Credentials &credentials);
    static std::optional<Credentials> decode(const QByteArray &value);

    // Fills authenticator for proxy when credentials are known and were not just turned down;
    // tried says whether these very credentials were already given for this connection.
    void answer(const QNetworkProxy &proxy, QAuthenticator *authenticator, bool tried);
    // The proxy last asked turned the credentials down in its own way (some answer a login they
    // refuse with 401 instead of asking again): they are forgotten and the user asked again.
    void turnedDown();

Q_SIGNALS:
    // Credentials were given (or read from the store): whatever failed for want of them may try
    // again.
    void changed();
    // The credentials were turned down and are forgotten.
    void forgotten();

private:
    void wanted(const QString &proxyHost);
    void forget();
    QCoro::Task<> askUser(QString proxyHost);
    QCoro::Task<> remember(std::optional<Credentials> credentials);

    Ask m_ask;
    Store m_store;
    std::optional<Credentials> m_credentials;
    bool m_asking = false;
    bool m_askQueued = false;
    // The proxy the user cancelled the question for; not asked again until askAgain().
    std::optional<QString> m_declined;
    // The proxy that asked last ("host:port").
    QString m_lastHost;
};

} // namespace norvi
