#pragma once

#include <QDBusMessage>
#include <QObject>

class QDBusServiceWatcher;

namespace norvi {

// Tells when the Secret Service may have become usable: a service took its name on the session
// bus, or a collection was unlocked. It only hints; whoever listens asks the service again.
class SecretServiceWatch final : public QObject
{
    Q_OBJECT
public:
    explicit SecretServiceWatch(QObject *parent = nullptr);

Q_SIGNALS:
    void mayHaveChanged();

private Q_SLOTS:
    void onCollectionChanged(const QDBusMessage &message);
    void onPropertiesChanged(const QDBusMessage &message);

private:
    QDBusServiceWatcher *m_names = nullptr;
};

} // namespace norvi
