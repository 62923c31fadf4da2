#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace norvi {

class NewRecoveryKey;

// The pages a tab page opens over itself. A feature never links another, so a page asks for the
// sub-page here and the shell, which knows every feature, pushes it on the window's page stack.
// Tests watch the signals.
class SubPages : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // The recovery-help request of a contact (a row of the session's assists).
    Q_INVOKABLE void showAssist(const QVariant &request) { Q_EMIT assistWanted(request); }
    Q_INVOKABLE void openContacts() { Q_EMIT contactsWanted(); }
    Q_INVOKABLE void openSecurity() { Q_EMIT securityWanted(); }
    // "Add a device": a pairing code for another device of the account.
    Q_INVOKABLE void openAddDevice() { Q_EMIT addDeviceWanted(); }
    // Another tab of the shell, by its name (the `name` of its entry in the shell's IdNav.tabs:
    // "overview", "account", ...).
    Q_INVOKABLE void openTab(const QString &tab) { Q_EMIT tabWanted(tab); }
    // A freshly issued recovery key, to be shown on the recovery key page over everything; the
    // shell calls key->open() when it shows the page and key->close() when the page goes.
    void showNewRecoveryKey(NewRecoveryKey *key) { Q_EMIT newRecoveryKeyWanted(key); }

Q_SIGNALS:
    void assistWanted(const QVariant &request);
    void contactsWanted();
    void securityWanted();
    void addDeviceWanted();
    void tabWanted(const QString &tab);
    void newRecoveryKeyWanted(norvi::NewRecoveryKey *key);
};

} // namespace norvi
