#include "SingleInstance.h"

#include "DesktopLog.h"
#include "time/Clock.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include "windows/InstanceLock.h"
#include "windows/InstancePipe.h"

#include <QCoreApplication>
#endif

namespace norvi {

namespace {

const QByteArray acknowledgement = QByteArrayLiteral("ok\n");

QString userIdentity()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') + qEnvironmentVariable("USERNAME");
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString &dataDir, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_dataDir(dataDir)
    , m_serverName(serverNameFor(dataDir))
    , m_clock(clock)
{}

SingleInstance::~SingleInstance()
{
    // The socket goes before the lock: a launch that sees the lock free must not find the old
    // socket still answering.
    if (m_server)
        m_server->close();
#ifdef Q_OS_WIN
    m_pipeName.reset();
#endif
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::lockPath() const
{
    return QDir(m_dataDir).filePath(QStringLiteral("instance.lock"));
}

QString SingleInstance::serverNameFor(const QString &dataDir)
{
    QString directory = QDir(dataDir).canonicalPath();
    if (directory.isEmpty())
        directory = QDir(dataDir).absolutePath();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(userIdentity().toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(directory.toUtf8());
    const QString name = QStringLiteral("norvi-id-") + QString::fromLatin1(hash.result().toHex().left(24));
#ifdef Q_OS_UNIX
    // Qt makes the runtime directory private to the user (mode 0700) or gives none; a relative
    // name would put the socket in the shared temporary directory.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(name);
    return QDir(dataDir).filePath(QStringLiteral("instance.sock"));
#else
    return name;
#endif
}

SingleInstance::Claim SingleInstance::claim()
{
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Never stale by age: the program runs for weeks. A lock whose process is gone is still
    // taken over, since QLockFile checks the process named in it.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        // The lock names this process; like everything in the data directory it is the user's own.
        QFile::setPermissions(QDir(m_dataDir).filePath(QStringLiteral("instance.lock")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        listen();
        return Claim::Running;
    }
    if (m_lock->error() == QLockFile::LockFailedError) {
#ifdef Q_OS_WIN
        if (takeOverLeftLock()) {
            listen();
            return Claim::Running;
        }
#endif
        return Claim::AlreadyRunning;
    }
    qCWarning(lcDesktop) << "the instance lock cannot be made in" << m_dataDir << "error" << m_lock->error();
    return Claim::Failed;
}

#ifdef Q_OS_WIN
bool SingleInstance::takeOverLeftLock()
{
    // Qt judges a lock by the process id in it, and a killed instance's id may by now belong to
    // another copy of this very program (or to this launch). The open handle is what tells.
    const std::wstring path = QDir::toNativeSeparators(lockPath()).toStdWString();
    switch (win::lockFileState(path)) {
    case win::LockFileState::Held:
        // Its holder runs: the launch is handed to it over the pipe.
        return false;
    case win::LockFileState::Absent:
        break;
    case win::LockFileState::Left:
        qCInfo(lcDesktop) << "the lock of an instance that is gone is taken over";
        break;
    case win::LockFileState::Unknown: {
        // Then by the process it names: gone, started after the lock was written (so the id was
        // reused), or this very launch, which does not hold it.
        qint64 pid = 0;
        QString host, application;
        if (!m_lock->getLockInfo(&pid, &host, &application) || pid <= 0)
            return false;
        const win::ProcessAge age = win::processAgainst(ulong(pid), win::lastWritten(path));
        if (pid != QCoreApplication::applicationPid() && age != win::ProcessAge::Gone &&
            age != win::ProcessAge::Younger)
            return false;
        qCInfo(lcDesktop) << "a lock naming a process that did not write it is taken over";
        break;
    }
    }
    // Deleting fails while anyone holds the file; a launch racing this one then wins the lock.
    m_lock->removeStaleLockFile();
    return m_lock->tryLock(0);
}
#endif

void SingleInstance::listen()
{
#ifdef Q_OS_WIN
    win::PipeNameClaim::Outcome outcome = win::PipeNameClaim::Outcome::Failed;
    m_pipeName = win::PipeNameClaim::claim(m_serverName.toStdWString(), &outcome);
    if (outcome == win::PipeNameClaim::Outcome::Taken) {
        // Another process serves our name: whatever a later launch sent would reach it.
        qCWarning(lcDesktop)
            << "the instance's pipe is served by another process; later launches cannot reach "
               "this instance";
        return;
    }
    if (!m_pipeName)
        qCWarning(lcDesktop) << "the instance's pipe name cannot be held first";
#endif
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(maxPeers);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptPending);
    // With the lock ours, a socket of that name is left over from a process that crashed.
    QLocalServer::removeServer(m_serverName);
    if (!m_server->listen(m_serverName))
        qCWarning(lcDesktop) << "later launches cannot reach this instance:" << m_server->errorString();
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

void SingleInstance::acceptPending()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (m_peers >= maxPeers || !isSameUser(*socket, false)) {
            qCInfo(lcDesktop) << "a local peer was turned away";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_peers;
        // One line at most: the socket stops reading from the peer once that much is buffered.
        socket->setReadBufferSize(InstanceMessage::maxSize + 1);
        ClockTimer *deadline = m_clock.createTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &ClockTimer::timeout, socket, [socket] {
            qCInfo(lcDesktop) << "a local peer sent no message in time";
            socket->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            --m_peers;
            socket->deleteLater();
        });
        deadline->start(peerTimeout);
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > InstanceMessage::maxSize) {
            qCInfo(lcDesktop) << "a local peer sent an oversized message";
            socket->abort();
        }
        return;
    }
    const QByteArray line = socket->readLine(InstanceMessage::maxSize + 1);
    const std::optional<InstanceMessage> message = InstanceMessage::decode(line.trimmed());
    if (!message) {
        // The arguments may hold a link with a code in it: they are never logged.
        qCInfo(lcDesktop) << "a local peer sent a message that is not understood";
        socket->abort();
        return;
    }
    socket->write(acknowledgement);
    socket->disconnectFromServer();
    Q_EMIT messageReceived(*message);
}

bool SingleInstance::isSameUser(const QLocalSocket &socket, bool server)
{
#if defined(Q_OS_LINUX)
    // The credentials of the peer: the server's on a connected client socket, the client's on an
    // accepted one.
    Q_UNUSED(server);
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == ::getuid();
#elif defined(Q_OS_UNIX)
    Q_UNUSED(server);
    uid_t uid = 0;
    gid_t gid = 0;
    if (::getpeereid(int(socket.socketDescriptor()), &uid, &gid) != 0)
        return false;
    return uid == ::getuid();
#elif defined(Q_OS_WIN)
    // The socket's descriptor is the pipe's handle.
    void *pipe = reinterpret_cast<void *>(socket.socketDescriptor());
    return server ? win::pipeServerIsCurrentUser(pipe) : win::pipeClientIsCurrentUser(pipe);
#else
    Q_UNUSED(socket);
    Q_UNUSED(server);
    return false;
#endif
}

bool SingleInstance::sendToRunning(const InstanceMessage &message, std::chrono::milliseconds timeout) const
{
    const QByteArray bytes = message.encode();
    if (bytes.size() > InstanceMessage::maxSize) {
        qCWarning(lcDesktop) << "the launch's arguments are too long to hand over";
        return false;
    }
    const QDeadlineTimer deadline(timeout);
    // The running instance takes its lock a moment before it listens: a refused connection is
    // tried again until the time is up.
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            // The name is known to anyone: the arguments go only to a server of this user.
            if (!isSameUser(socket, true)) {
                qCWarning(lcDesktop)
                    << "the instance's socket is served by another user; nothing was handed over";
                return false;
            }
            socket.write(bytes);
            if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
                return false;
            while (!socket.canReadLine() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
            }
            return socket.canReadLine() && socket.readLine(16) == acknowledgement;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}

} // namespace norvi
