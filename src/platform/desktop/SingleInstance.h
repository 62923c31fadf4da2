#pragma once

#include "InstanceMessage.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace norvi {

namespace win {
class PipeNameClaim;
}

class Clock;

// One running program per user and data directory, so that two clients never act for one
// identity. A lock file in the data directory decides who runs; the one holding it listens on a
// local socket for later launches, which hand over their arguments and end.
//
// The socket's name comes from the user and the data directory, so portable copies and test runs
// with data directories of their own do not meet. On Unix it lies in the user's private runtime
// directory; on Windows pipe names are one namespace for the whole machine, so the instance holds
// the pipe's first instance (admitting this user only) before it listens and does not serve a name
// someone else took first. Both ends check that the other runs as the same user: a launch hands
// its arguments (a link with a code, say) to nobody else. Whatever a peer sends, the running
// instance reads at most one small line from it and drops it after a few seconds.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim
    {
        // This process is the program; later launches reach it through messageReceived.
        Running,
        // Another process holds the lock: hand the launch over and end.
        AlreadyRunning,
        // The lock file cannot be made; nobody can tell whether another instance runs.
        Failed,
    };
    Q_ENUM(Claim)

    static constexpr std::chrono::seconds peerTimeout{5};
    static constexpr int maxPeers = 8;

    SingleInstance(const QString &dataDir, Clock &clock, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (a lock left by a process that is gone is taken over) and, when it is ours,
    // opens the socket. Call once. On Windows a lock counts as left over when no process holds
    // the file open, whatever process id it names: ids are reused at once.
    Claim claim();
    // From a launch that found the program running: hands over its message and waits for the
    // running instance to take it. Blocks for at most `timeout`; meant for before the event loop.
    bool sendToRunning(const InstanceMessage &message, std::chrono::milliseconds timeout) const;

    QString serverName() const { return m_serverName; }
    bool isListening() const;

    // Unique per user and data directory; a full path in the runtime directory on Unix.
    static QString serverNameFor(const QString &dataDir);

Q_SIGNALS:
    void messageReceived(const norvi::InstanceMessage &message);

private:
    void listen();
    void acceptPending();
    void readFrom(QLocalSocket *socket);
    // The process at the other end runs as this user; `server` tells which end that is.
    static bool isSameUser(const QLocalSocket &socket, bool server);
    QString lockPath() const;
#ifdef Q_OS_WIN
    bool takeOverLeftLock();
#endif

    QString m_dataDir;
    QString m_serverName;
    Clock &m_clock;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
#ifdef Q_OS_WIN
    // The pipe's name, held before the server listens.
    std::unique_ptr<win::PipeNameClaim> m_pipeName;
#endif
    int m_peers = 0;
};

} // namespace norvi
