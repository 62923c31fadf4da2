/*
 * Runs a D-Bus daemon and python-dbusmock child processes for tests, and talks to the mocks over
 * that bus. start() has to succeed first, because the mocks and the client connections all take
 * the daemon's address. startMock() files its process under the bus name, where stopMock() or the
 * destructor finds it to end it. callMock() and emitSignal() send a blocking call on a fresh
 * connection, and methodCalls() builds on callMock() and unpacks the nested reply with plain().
 */
#include "PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

namespace {

const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

QString python()
{
    // The static runs the probe once per process and keeps its answer, empty or not, so
    // missingTools() and later startMock() calls do not start another interpreter for it.
    static const QString exe = [] {
        // The distribution's python, where python3-dbusmock is installed, before any other on PATH.
        const QString found = QStandardPaths::findExecutable(QStringLiteral("python3"), {"/usr/bin"});
        if (found.isEmpty())
            return QString();
        QProcess probe;
        probe.start(found, {"-c", "import dbusmock"});
        // A failed import makes python exit with a non-zero code, so an interpreter without the
        // module counts as no interpreter at all.
        return probe.waitForFinished(30000) && probe.exitCode() == 0 ? found : QString();
    }();
    return exe;
}

// Nested arrays and dictionaries arrive as QDBusArgument; tests compare plain values.
QVariant plain(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    // Values that Qt has already turned into plain types end the recursion here.
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const auto arg = value.value<QDBusArgument>();
    // Reading moves a cursor through the argument, so each begin call needs its matching end call
    // before the next value is read.
    switch (arg.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        arg.beginMap();
        while (!arg.atEnd()) {
            arg.beginMapEntry();
            QString key;
            QDBusVariant v;
            // Expects string keys and variant values, the D-Bus type a{sv}.
            arg >> key >> v;
            map.insert(key, plain(v.variant()));
            arg.endMapEntry();
        }
        arg.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        arg.beginArray();
        while (!arg.atEnd())
            list << plain(arg.asVariant());
        arg.endArray();
        return list;
    }
    // A structure becomes a list of its fields in order; methodCalls() relies on this to pick a
    // field by index.
    case QDBusArgument::StructureType: {
        QVariantList fields;
        arg.beginStructure();
        while (!arg.atEnd())
            fields << plain(arg.asVariant());
        arg.endStructure();
        return fields;
    }
    default:
        return arg.asVariant();
    }
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // Waits again after the kill, so that the process has ended before its QProcess is destroyed.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

PrivateBus::PrivateBus() = default;

PrivateBus::~PrivateBus()
{
    // Connections go first, then the mocks, and the daemon last, so that the bus outlives what
    // this class put on it.
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    for (const auto &mock : std::as_const(m_mocks))
        stop(*mock);
    m_daemon.stop();
}

QString PrivateBus::missingTools()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return QStringLiteral("dbus-daemon is not installed");
    if (python().isEmpty())
        return QStringLiteral("python3-dbusmock is not installed");
    return {};
}

bool PrivateBus::start()
{
    if (!m_dir.isValid())
        m_failure = QStringLiteral("no folder for the bus: ") + m_dir.errorString();
    else
        m_failure = m_daemon.start(m_dir.path());
    return m_failure.isEmpty();
}

QString PrivateBus::address() const
{
    return m_daemon.address();
}

QDBusConnection PrivateBus::connect()
{
    // Qt keeps connection names for the whole process and returns the existing connection for a
    // known name. Counting across all instances keeps a later test from getting a connection to an
    // earlier test's bus.
    static int counter = 0;
    const QString name = QStringLiteral("norvi-test-bus-%1").arg(++counter);
    m_connections << name;
    return QDBusConnection::connectToBus(m_daemon.address(), name);
}

bool PrivateBus::startMock(const QString &templateName, const QString &busName, const QString &parameters)
{
    auto process = std::make_shared<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With --session the mock reads its bus address from this variable, which leads it to the
    // private daemon instead of the user's session bus.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_daemon.address());
    env.remove(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{"-m", "dbusmock", "--session", "--template", templateName};
    if (!parameters.isEmpty())
        args << "--parameters" << parameters;
    process->start(python(), args);
    if (!process->waitForStarted(10000))
        return false;
    // Filed before the wait, so a mock that never gets its name is still stopped by stopMock() or
    // the destructor.
    m_mocks.insert(busName, process);
    QDBusConnection probe = connect();
    return QTest::qWaitFor(
        [&] {
            return process->state() == QProcess::Running &&
                   probe.interface()->isServiceRegistered(busName).value();
        },
        30000);
}

void PrivateBus::stopMock(const QString &busName)
{
    // An unknown name yields a null pointer, which makes a second stop harmless.
    const auto process = m_mocks.take(busName);
    if (!process)
        return;
    stop(*process);
    // Waits until the daemon has dropped the name, so that the caller's next step meets a bus
    // without the service.
    QDBusConnection probe = connect();
    (void)QTest::qWaitFor([&] { return !probe.interface()->isServiceRegistered(busName).value(); }, 10000);
}

QDBusMessage PrivateBus::callMock(const QString &busName, const QString &path, const QString &method,
                                  const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(busName, path, mockInterface, method);
    message.setArguments(arguments);
    return connect().call(message, QDBus::Block, 10000);
}

QList<QVariantList> PrivateBus::methodCalls(const QString &busName, const QString &path,
                                            const QString &method)
{
    const QDBusMessage reply = callMock(busName, path, QStringLiteral("GetMethodCalls"), {method});
    QList<QVariantList> calls;
    // An error reply gives an empty list, the same as when no call was logged.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    const QVariantList rows = plain(reply.arguments().constFirst()).toList();
    // A row has two fields, and the second holds the arguments: a row [t, [7]] adds [7] to the
    // result.
    for (const QVariant &row : rows) {
        const QVariantList fields = row.toList();
        if (fields.size() == 2)
            calls << fields.at(1).toList();
    }
    return calls;
}

bool PrivateBus::emitSignal(const QString &busName, const QString &path, const QString &interface,
                            const QString &name, const QString &signature, const QVariantList &arguments)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(busName, path, mockInterface, QStringLiteral("EmitSignal"));
    // The signal's arguments travel as a single list argument; the signature tells the mock which
    // D-Bus types to give them.
    message << interface << name << signature << QVariant::fromValue(arguments);
    return connect().call(message, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}
