#pragma once

#include <QNetworkAccessManager>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

namespace norvi::test {

// The reference identity service as a child process on loopback, with its control API on. The
// control API plays everybody but this client: other devices, browsers, trusted contacts.
class ServerProcess
{
public:
    using Json = nlohmann::ordered_json;

    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Starts the service and waits for its "listening on" line. port 0: the system picks one.
    bool start(const QStringList &options = {}, quint16 port = 0);
    // Ends the process; sockets to it break.
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Why the last start() failed, with what the service wrote to stderr; for QVERIFY2.
    QString failure() const { return m_failure; }

    QUrl url() const { return m_url; }
    quint16 port() const { return quint16(m_url.port()); }

    // One control call (path under /control/v1); the answer's JSON, or null when it failed,
    // with lastStatus() telling why (0: no answer).
    Json control(const QByteArray &method, const QString &path,
                 const std::optional<Json> &body = std::nullopt);
    int lastStatus() const { return m_lastStatus; }

    // Moves the service's clock forward.
    bool advance(qint64 seconds);

private:
    bool fail(const QString &why);

    QProcess m_process;
    QString m_failure;
    QUrl m_url;
    QNetworkAccessManager m_network;
    int m_lastStatus = 0;
};

} // namespace norvi::test
