#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

// An HTTP proxy on loopback (Debian's tinyproxy), started in the foreground on a free port with a
// configuration of the test's own: plain requests and CONNECT to any port, optionally only with
// a user name and password. Its log (what it forwarded) is readable while it runs.
class TinyProxy
{
public:
    ~TinyProxy() { stop(); }

    static QString program()
    {
        return QStandardPaths::findExecutable(QStringLiteral("tinyproxy"), {"/usr/bin", "/usr/sbin"});
    }

    // Empty on success, else why it failed.
    QString start(const QString &user = {}, const QString &password = {}, quint16 port = 0)
    {
        if (program().isEmpty())
            return QStringLiteral("tinyproxy is not installed");
        if (port == 0) {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        m_port = port;
        QString config =
            QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nLogLevel Connect\n"
                           "Allow 127.0.0.1\nDisableViaHeader Yes\n")
                .arg(port);
        // No ConnectPort line: CONNECT is allowed to every port, the service's among them.
        if (!user.isEmpty())
            config += QStringLiteral("BasicAuth %1 %2\n").arg(user, password);
        QFile file(m_dir.filePath(QStringLiteral("tinyproxy.conf")));
        if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
            return QStringLiteral("cannot write the proxy's configuration");
        file.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program(), {QStringLiteral("-d"), QStringLiteral("-c"), file.fileName()});
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("tinyproxy did not start");
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(200))
                return {};
            if (m_process.state() == QProcess::NotRunning)
                break;
            QTest::qWait(50);
        }
        return QStringLiteral("tinyproxy does not listen: ") + QString::fromUtf8(m_process.readAll());
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    quint16 port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // Everything it logged so far.
    QString log()
    {
        m_log += QString::fromUtf8(m_process.readAll());
        return m_log;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_log;
    quint16 m_port = 0;
};
