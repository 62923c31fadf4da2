/*
 * Runs a private D-Bus daemon and, on request, a gnome-keyring-daemon on it, both kept inside one
 * temporary directory. start() creates the directory and the bus and points this process's
 * environment at it; startKeyring() needs the address from that step and waits until the keyring
 * answers. Locking and unlocking are blocking D-Bus calls on the default collection. Failures come
 * back as text, and an empty string means success. Shutdown goes the other way round, keyring
 * before bus.
 */
#include "PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace norvi::test {

// A secret as the Secret Service carries it: (session, parameters, value, content type).
struct WireSecret
{
    // The path that OpenSession returned; it tells the service how the value is encoded.
    QDBusObjectPath session;
    // Empty for a "plain" session, where the value travels unencrypted.
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// The order of the fields makes up the D-Bus signature (oayays). Moving one changes the signature,
// and the service would no longer accept the call.
static QDBusArgument &operator<<(QDBusArgument &argument, const WireSecret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

// Must read in the same order as the operator above writes. qDBusRegisterMetaType needs both
// directions, though secrets are only sent here.
static const QDBusArgument &operator>>(const QDBusArgument &argument, WireSecret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

} // namespace norvi::test

// The macro has to stand at global scope and before the type is first put into a QVariant, so the
// namespace is closed for it and opened again below.
Q_DECLARE_METATYPE(norvi::test::WireSecret)

namespace norvi::test {

namespace {

// Used twice: startKeyring() creates the login keyring with it and unlockKeyring() sends it again,
// so both must use the same value.
const QString KeyringPassword = QStringLiteral("test-only-password");

// A QDBusInterface can be neither copied nor moved. Returning the temporary directly works because
// it is built in the caller's place; giving it a name first would not compile.
QDBusInterface secretService(const QString &interface = QStringLiteral("org.freedesktop.Secret.Service"))
{
    return QDBusInterface(QStringLiteral("org.freedesktop.secrets"),
                          QStringLiteral("/org/freedesktop/secrets"), interface,
                          QDBusConnection::sessionBus());
}

// A failed call gives an empty path, which the lock and unlock methods test for.
QDBusObjectPath defaultCollection()
{
    QDBusInterface service = secretService();
    const QDBusReply<QDBusObjectPath> alias =
        service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    return alias.isValid() ? alias.value() : QDBusObjectPath();
}

// True once the keyring has claimed its name and made its default (login) collection.
bool keyringReady()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The name is checked first, so no call goes to a service that is not on the bus yet.
    if (!bus.isConnected() ||
        !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
        return false;
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"),
                           QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"), bus);
    const QDBusReply<QDBusObjectPath> alias =
        service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    // The service answers "/" for an alias that points nowhere, so a claimed name alone does not
    // mean the collection exists.
    return alias.isValid() && alias.value().path() != QLatin1String("/");
}

} // namespace

PrivateSessionBus::PrivateSessionBus() = default;

// The keyring goes first because stopKeyring() asks the bus whether the name is gone. The
// temporary directory is a member and is removed after this body, once both have been stopped.
PrivateSessionBus::~PrivateSessionBus()
{
    stopKeyring();
    m_bus.stop();
}

QString PrivateSessionBus::start()
{
    m_home = std::make_unique<QTemporaryDir>();
    if (!m_home->isValid())
        return QStringLiteral("no temporary directory");
    const QDir home(m_home->path());
    for (const char *dir : {"run", "data", "config", "cache"})
        home.mkpath(QString::fromLatin1(dir));
    // A runtime directory is expected to be open to its owner alone, which is mode 0700.
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    if (const QString failed = m_bus.start(home.filePath(QStringLiteral("run"))); !failed.isEmpty())
        return failed;
    m_address = m_bus.address();

    // Set for this process too, so that QDBusConnection::sessionBus() connects to the private bus
    // when it is first used.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    // The keychain library picks its backend from the desktop's name; a plain session gets the
    // Secret Service whatever desktop the tests run under.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    qunsetenv("KDE_SESSION_VERSION");
    return {};
}

QString PrivateSessionBus::startKeyring()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (program.isEmpty())
        return QStringLiteral("gnome-keyring-daemon is not installed");
    if (m_address.isEmpty())
        return QStringLiteral("the bus is not running");
    const QDir home(m_home->path());
    // These changes go into a copy that the child process gets; the environment of the tests stays
    // as it is.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    // Without a display the daemon has no screen of the user's to open a window on.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_keyring.setProcessEnvironment(env);
    m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --unlock reads the login keyring's password on standard input and creates that keyring,
    // unlocked, when there is none yet.
    m_keyring.start(program, {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                              QStringLiteral("--unlock")});
    if (!m_keyring.waitForStarted(5000))
        return QStringLiteral("gnome-keyring-daemon did not start");
    // No event loop runs here, so the password has to be pushed out before the channel closes.
    m_keyring.write(KeyringPassword.toUtf8());
    m_keyring.waitForBytesWritten(5000);
    // Closing the channel marks the end of the password for the daemon.
    m_keyring.closeWriteChannel();

    // A started process has not necessarily claimed its name, so readiness is polled every 50 ms
    // for up to 20 seconds.
    const QDeadlineTimer deadline(20000);
    while (!keyringReady()) {
        if (deadline.hasExpired() || m_keyring.state() == QProcess::NotRunning) {
            // Ends a daemon that is half up, so a failed start leaves none behind.
            stopKeyring();
            return QStringLiteral("gnome-keyring-daemon did not come up on the private bus");
        }
        QThread::msleep(50);
    }
    return {};
}

QString PrivateSessionBus::lockKeyring()
{
    const QDBusObjectPath collection = defaultCollection();
    if (collection.path().isEmpty())
        return QStringLiteral("the keyring has no login collection");
    QDBusInterface service = secretService();
    // Lock takes an array of object paths, even for a single collection.
    const QDBusMessage reply =
        service.call(QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{collection}));
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
}

QString PrivateSessionBus::unlockKeyring()
{
    // Has to come before the secret is sent, or QtDBus cannot marshal it. Registering again on a
    // later call does no harm.
    qDBusRegisterMetaType<WireSecret>();
    const QDBusObjectPath collection = defaultCollection();
    if (collection.path().isEmpty())
        return QStringLiteral("the keyring has no login collection");
    QDBusInterface service = secretService();
    // The second argument is declared as a variant, so the string is wrapped in QDBusVariant;
    // otherwise it would go out as a plain string and not match the method.
    const QDBusMessage opened = service.call(QStringLiteral("OpenSession"), QStringLiteral("plain"),
                                             QVariant::fromValue(QDBusVariant(QString())));
    if (opened.type() == QDBusMessage::ErrorMessage || opened.arguments().size() < 2)
        return opened.errorMessage();
    // Argument 0 of the answer is the algorithm's output, argument 1 the session path.
    const WireSecret password{opened.arguments().at(1).value<QDBusObjectPath>(), QByteArray(),
                              KeyringPassword.toUtf8(), QStringLiteral("text/plain")};
    // gnome-keyring's own way to unlock with the password, meant for tests and login modules.
    QDBusInterface keyring =
        secretService(QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"));
    const QDBusMessage reply = keyring.call(QStringLiteral("UnlockWithMasterPassword"),
                                            QVariant::fromValue(collection), QVariant::fromValue(password));
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
}

void PrivateSessionBus::stopKeyring()
{
    // Returning early lets the destructor call this even if no keyring was ever started, without
    // touching the bus.
    if (m_keyring.state() == QProcess::NotRunning)
        return;
    // A polite request first, then a kill after 5 seconds. The second wait collects the killed
    // process and returns at once if it has already ended.
    m_keyring.terminate();
    if (!m_keyring.waitForFinished(5000))
        m_keyring.kill();
    m_keyring.waitForFinished(5000);
    // Wait until the bus has noticed, so the next call sees no service rather than a dying one.
    const QDeadlineTimer deadline(5000);
    while (QDBusConnection::sessionBus().interface()->isServiceRegistered(
               QStringLiteral("org.freedesktop.secrets")) &&
           !deadline.hasExpired()) {
        QThread::msleep(20);
    }
}

} // namespace norvi::test
