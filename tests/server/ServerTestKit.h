#pragma once

#include "DeviceKey.h"
#include "IdentityServer.h"
#include "IdentityService.h"
#include "Json.h"
#include "RandomSource.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QWebSocket>

#include <memory>
#include <optional>

namespace norvi::server::test {

using norvi::server::Json;

// One answer of the service as the tests look at it.
struct Reply
{
    int status = 0; // 0: no answer arrived
    Json body;      // null when the body was empty or not JSON
    QByteArray raw;
    QString error; // the network error when there was no answer

    QString code() const;
};

// A running service on a port of 127.0.0.1 chosen by the system, with the control API on and
// its state in memory, plus a small HTTP client for it.
class ServerHarness
{
public:
    explicit ServerHarness(ServerOptions options = defaults());
    ~ServerHarness();

    static ServerOptions defaults();

    QString baseUrl() const { return m_server->baseUrl(); }
    IdentityServer &server() { return *m_server; }

    Reply request(const QByteArray &method, const QString &path,
                  const std::optional<Json> &body = std::nullopt,
                  const QList<std::pair<QByteArray, QByteArray>> &headers = {}, int timeoutMs = 10000);
    // The same from a chosen loopback address (127.0.0.2 and up are all this machine on Linux),
    // so a test can play people at different addresses. One connection per request.
    Reply requestFrom(const QHostAddress &source, const QByteArray &method, const QString &path,
                      const std::optional<Json> &body = std::nullopt,
                      const QList<std::pair<QByteArray, QByteArray>> &headers = {}, int timeoutMs = 10000);
    Reply get(const QString &path, const QString &token = {});
    Reply post(const QString &path, const Json &body = Json::object(), const QString &token = {});
    // Control API (/control/v1 + path); fails the test when the answer is an error.
    Json control(const QByteArray &method, const QString &path,
                 const std::optional<Json> &body = std::nullopt);
    Reply controlReply(const QByteArray &method, const QString &path,
                       const std::optional<Json> &body = std::nullopt);
    void advance(qint64 seconds);

private:
    std::unique_ptr<IdentityServer> m_server;
    QNetworkAccessManager m_network;
};

// A device with its own Ed25519 key, talking to the service as the desktop client does.
class TestDevice
{
public:
    TestDevice(ServerHarness &server, QString name = QStringLiteral("Test PC"));

    // The enrollment block {"name","platform","publicKey","challenge","signature"}.
    Json enrollBlock();
    // Creates an account with this device; returns the answer (with the recovery key).
    Reply signup(const QString &handle, const QString &displayName = QStringLiteral("Vera"));
    // Takes the token and device id of a DeviceEnrolled answer.
    void adopt(const Reply &enrolled);
    // A new token through the signed challenge.
    Reply session();
    QString proof(const QByteArray &method, const QString &fullPath);

    // The address this device's requests come from; none: the harness's own client (127.0.0.1).
    void setSource(const QHostAddress &source) { m_source = source; }
    Reply post(const QString &path, const Json &body);
    Reply get(const QString &path);
    Reply call(const QByteArray &method, const QString &path, const std::optional<Json> &body = std::nullopt,
               bool withProof = false);
    QString sign(const QString &message) const { return m_key.sign(message); }

    const QString &deviceId() const { return m_deviceId; }
    const QString &token() const { return m_token; }
    const QString &name() const { return m_name; }
    const DeviceKey &key() const { return m_key; }

    // Opens the event socket with this device's token (or the one given). Its log records
    // every event from the first frame on.
    struct Socket
    {
        std::unique_ptr<QWebSocket> socket;
        std::unique_ptr<class EventLog> log;
        bool connected = false;
    };
    Socket openSocket(const QString &token = {});

private:
    ServerHarness &m_server;
    DeviceKey m_key;
    QString m_name;
    QString m_deviceId;
    QString m_token;
    QHostAddress m_source;
};

// Text frames received by a socket, in order, with a wait for the next one.
class EventLog : public QObject
{
    Q_OBJECT

public:
    explicit EventLog(QWebSocket *socket);
    QStringList events() const { return m_events; }
    // Waits until the event has arrived (it may already have).
    bool waitFor(const QString &event, int timeoutMs = 5000);
    bool closed() const { return m_closed; }
    bool waitClosed(int timeoutMs = 5000);

private:
    QStringList m_events;
    bool m_closed = false;
};

// The loopback address 127.0.0.n, a person of its own for the limits per address.
QHostAddress loopback(int n);

// A text of n characters, for the bounds of fields.
QString repeated(int n, char c = 'a');
// A JSON string as text; empty for anything else.
QString text(const Json &value);
// The types of the newest page of the device's account history, newest first.
QStringList activityTypes(TestDevice &device);

} // namespace norvi::server::test
