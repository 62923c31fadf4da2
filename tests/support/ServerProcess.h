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
//
// The service is a Linux program. A test built for Windows runs under Wine, which cannot start it,
// so there the service is started by tests/windows/server-launcher on the build machine, which the
// test reaches at the address in NORVI_SERVER_LAUNCHER; the rest is the same.
class ServerProcess
{
public:
    using Json = nlohmann::ordered_json;

    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // Whether the service offers its control API (control() needs it).
    enum class Control
    {
        on,
        off
    };

    // Starts the service and waits for its "listening on" line. port 0: the system picks one.
    bool start(const QStringList &options = {}, quint16 port = 0, Control control = Control::on);
    // Ends the process; sockets to it break.
    void stop();
    bool isRunning() const;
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
    // The service's first line names where it listens; anything else is the failure.
    bool takeListeningLine(const QString &line);
    bool startThroughLauncher(const QStringList &arguments);
    // One call to the launcher; its JSON answer, or null.
    Json launcherCall(const QString &path, const Json &body);

    QStringList m_arguments;
    QUrl m_launcher;
    int m_launched = 0; // the launcher's id of the running service; 0 when none
    QString m_launcherStderr;

    QProcess m_process;
    QString m_failure;
    QUrl m_url;
    QNetworkAccessManager m_network;
    int m_lastStatus = 0;
};

} // namespace norvi::test
