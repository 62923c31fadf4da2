/*
 * Turns three kinds of session-bus signal into one hint without data, mayHaveChanged. The
 * constructor makes the subscriptions, and the slots filter what arrives. A hint is no proof that
 * the service is usable, so a listener must cope with several in a row or with one that leads
 * nowhere.
 */
#include "SecretServiceWatch.h"

#include "KeychainSecretService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcSecretWatch, "norvi.protect.watch")

namespace norvi {

namespace {
const QString ServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString ServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString CollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
} // namespace

SecretServiceWatch::SecretServiceWatch(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Without a bus m_names stays null and this object never emits; the connection is not
        // tried again later.
        qCInfo(lcSecretWatch) << "no session bus; nothing to watch";
        return;
    }
    const QString name = KeychainSecretService::busName();
    m_names = new QDBusServiceWatcher(name, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_names, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        qCInfo(lcSecretWatch) << "a Secret Service appeared on the bus";
        // The old connection is dropped before the signal goes out, because a directly connected
        // listener runs inside the emit and may ask the service again at once.
        KeychainSecretService::dropStaleConnection();
        Q_EMIT mayHaveChanged();
    });
    // Unlocking a collection changes its Locked property; the service also reports the collection
    // as changed. Either may be all that a given keyring sends.
    bus.connect(name, ServicePath, ServiceInterface, QStringLiteral("CollectionChanged"), this,
                SLOT(onCollectionChanged(QDBusMessage)));
    // The empty path matches any object of the service, since collections live at paths of their
    // own; onPropertiesChanged then sorts by interface.
    bus.connect(name, QString(), PropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                SLOT(onPropertiesChanged(QDBusMessage)));
}

void SecretServiceWatch::onCollectionChanged(const QDBusMessage &)
{
    Q_EMIT mayHaveChanged();
}

void SecretServiceWatch::onPropertiesChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // The first argument names the interface and the second maps changed properties to their new
    // values; the size check keeps at() within range.
    if (arguments.size() < 2 || arguments.at(0).toString() != CollectionInterface)
        return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.at(1));
    const auto locked = changed.constFind(QStringLiteral("Locked"));
    // A change that leaves out Locked, or sets it to true, gives no hint.
    if (locked != changed.constEnd() && !locked->toBool()) {
        qCInfo(lcSecretWatch) << "a keyring collection was unlocked";
        Q_EMIT mayHaveChanged();
    }
}

} // namespace norvi
