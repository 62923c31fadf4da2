/*
 * Runs a private message bus as a child process and learns its address from what the child prints.
 * start() writes the configuration, launches the daemon on it and blocks until a line with the
 * address arrives or a limit passes. Failures come back as text, and a process already launched by
 * then keeps running until stop() or the destructor ends it.
 */
#include "DBusDaemon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace norvi::test {

namespace {
const char *const BusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
} // namespace

DBusDaemon::~DBusDaemon()
{
    stop();
}

QString DBusDaemon::start(const QString &directory, const QString &socket)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty())
        return QStringLiteral("dbus-daemon is not installed");
    QFile config(QDir(directory).filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the bus configuration");
    // With directory /tmp/a the daemon picks a socket name itself under unix:dir=/tmp/a; with
    // socket /tmp/a/bus the address is unix:path=/tmp/a/bus.
    const QString listen =
        socket.isEmpty() ? QStringLiteral("unix:dir=") + directory : QStringLiteral("unix:path=") + socket;
    config.write(QString::fromLatin1(BusConfig).arg(listen).toUtf8());
    config.close();

    m_daemon.start(program, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000))
        return QStringLiteral("dbus-daemon did not start");
    // Waits for a whole line, since readLine() would also hand back half an address.
    const QDeadlineTimer deadline(10000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        return QStringLiteral("dbus-daemon gave no address");
    return {};
}

void DBusDaemon::stop()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000))
        m_daemon.kill();
    // Collects the process after kill(); returns at once if it has already ended.
    m_daemon.waitForFinished(5000);
}

} // namespace norvi::test
