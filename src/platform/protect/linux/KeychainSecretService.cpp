#include "KeychainSecretService.h"

#include "time/Clock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>

#include <QCoroDBusPendingCall>
#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcKeychain, "norvi.protect.keychain")

namespace norvi {

namespace {

// Ends one wait: whichever comes first, the job's answer or the time limit, settles it.
class JobWaiter final : public QObject
{
    Q_OBJECT
public:
    bool isSettled() const { return m_settled; }
    void settle()
    {
        m_settled = true;
        Q_EMIT settled();
    }

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
};

// The bus daemon answers these itself, at once; a bus that takes longer is not one to rely on.
constexpr int BusCallTimeoutMs = 3000;

QDBusMessage busCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
}

} // namespace

QString KeychainSecretService::busName()
{
    return QStringLiteral("org.freedesktop.secrets");
}

void KeychainSecretService::dropStaleConnection()
{
    // Only a library the keychain library has already loaded is touched; none loaded, nothing kept.
    void *library = ::dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return;
    using Disconnect = void (*)();
    if (auto disconnect = reinterpret_cast<Disconnect>(::dlsym(library, "secret_service_disconnect"))) {
        qCInfo(lcKeychain) << "dropping the keyring connection of an earlier Secret Service";
        disconnect();
    }
    ::dlclose(library);
}

QCoro::Task<SecretService::Presence> KeychainSecretService::presence()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // No session bus at all: nothing could ever hold the key but a file.
        co_return Presence::Absent;
    }
    QDBusMessage hasOwner = busCall(QStringLiteral("NameHasOwner"));
    hasOwner << busName();
    const QDBusPendingReply<bool> owned = co_await bus.asyncCall(hasOwner, BusCallTimeoutMs);
    if (owned.isError()) {
        qCWarning(lcKeychain) << "the session bus did not say whether a Secret Service runs";
        co_return Presence::Unknown;
    }
    if (owned.value())
        co_return Presence::Present;
    const QDBusPendingReply<QStringList> activatable =
        co_await bus.asyncCall(busCall(QStringLiteral("ListActivatableNames")), BusCallTimeoutMs);
    if (activatable.isError()) {
        qCWarning(lcKeychain) << "the session bus did not list the services it can start";
        co_return Presence::Unknown;
    }
    co_return activatable.value().contains(busName()) ? Presence::Present : Presence::Absent;
}

KeychainSecretService::KeychainSecretService(QString serviceName, Clock &clock,
                                             std::chrono::milliseconds timeLimit)
    : m_serviceName(std::move(serviceName))
    , m_clock(clock)
    , m_timeLimit(timeLimit)
{}

QCoro::Task<SecretService::Reply> KeychainSecretService::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_serviceName);
    job->setKey(key);
    co_return co_await run(job, true);
}

QCoro::Task<SecretService::Reply> KeychainSecretService::write(QString key, QByteArray data)
{
    auto *job = new QKeychain::WritePasswordJob(m_serviceName);
    job->setKey(key);
    job->setBinaryData(data);
    co_return co_await run(job, false);
}

QCoro::Task<SecretService::Reply> KeychainSecretService::run(QKeychain::Job *job, bool isRead)
{
    // The job deletes itself once it finishes. It is never deleted here, not even after the
    // time limit: the keyring library still holds it and would call into freed memory.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);

    JobWaiter waiter;
    Reply reply;
    ClockTimer *timer = m_clock.createTimer(&waiter);
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, &waiter, [&] {
        if (waiter.isSettled())
            return;
        qCWarning(lcKeychain) << "the Secret Service did not answer in time";
        reply.outcome = Outcome::TimedOut;
        waiter.settle();
    });
    QObject::connect(job, &QKeychain::Job::finished, &waiter, [&](QKeychain::Job *finished) {
        if (waiter.isSettled())
            return;
        timer->stop();
        switch (finished->error()) {
        case QKeychain::NoError:
            reply.outcome = Outcome::Done;
            if (isRead)
                reply.data = static_cast<QKeychain::ReadPasswordJob *>(finished)->binaryData();
            break;
        case QKeychain::EntryNotFound:
            reply.outcome = isRead ? Outcome::NotFound : Outcome::Unavailable;
            break;
        default:
            // "Unknown error" is what a missing library or a bus without the service gives.
            qCInfo(lcKeychain) << "the Secret Service is not available:" << finished->errorString();
            reply.outcome = Outcome::Unavailable;
            break;
        }
        waiter.settle();
    });

    timer->start(m_timeLimit);
    job->start();
    if (!waiter.isSettled())
        co_await qCoro(&waiter, &JobWaiter::settled);
    co_return reply;
}

} // namespace norvi

#include "KeychainSecretService.moc"
