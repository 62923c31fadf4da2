#pragma once

#include "api/Models.h"
#include "helpers/PageModel.h"
#include "helpers/RecordListModel.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvi {

// What the security page loads: the security overview and the trusted contacts, together.
struct SecurityData
{
    SecurityOverview security;
    ContactsOverview contacts;
};

// The security page: sign-in methods (passkeys, approval, the absent password), the recovery key
// and trusted contacts, every device and web session of the account. Whatever takes access away
// (removing a device or passkey, ending a session, signing out the others) is confirmed, then
// verified on this computer, then sent; renames are neither. Every action stops quietly on a "no"
// or once the page has gone, and reloads the page when the service took it.
class SecurityViewModel : public PageModel<SecurityData>
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvi::DataLoader::State state READ state NOTIFY contentChanged)
    Q_PROPERTY(int passkeyCount READ passkeyCount NOTIFY contentChanged)
    Q_PROPERTY(QString passkeysLine READ passkeysLine NOTIFY contentChanged)
    // key (the id), name, usedText.
    Q_PROPERTY(norvi::RecordListModel *passkeys READ passkeys CONSTANT)
    // Sign-ins are approved on a device: the account has at least one.
    Q_PROPERTY(bool approvalOn READ approvalOn NOTIFY contentChanged)
    Q_PROPERTY(bool keySaved READ keySaved NOTIFY contentChanged)
    Q_PROPERTY(QString keyTitle READ keyTitle NOTIFY contentChanged)
    Q_PROPERTY(QString keyLine READ keyLine NOTIFY contentChanged)
    Q_PROPERTY(QString contactsLine READ contactsLine NOTIFY contentChanged)
    // The first three active contacts: key, name, seed.
    Q_PROPERTY(norvi::RecordListModel *avatars READ avatars CONSTANT)
    Q_PROPERTY(QString devicesLabel READ devicesLabel NOTIFY contentChanged)
    // key, name, desktop (a computer rather than a phone), current, online, status, removable.
    Q_PROPERTY(norvi::RecordListModel *devices READ devices CONSTANT)
    // key, browser, detail, current.
    Q_PROPERTY(norvi::RecordListModel *sessions READ sessions CONSTANT)
    Q_PROPERTY(QString sessionsLabel READ sessionsLabel NOTIFY contentChanged)

public:
    explicit SecurityViewModel(QObject *parent = nullptr);

    // The texts of the rows, in the current language; now is the local time they are read at.
    static QString saveMethodText(RecoverySaveMethod method);
    static QString keyLineOf(const RecoveryInfo &recovery, const QDateTime &now);
    static QString passkeyUsedText(const PasskeyInfo &passkey, const QDateTime &now);
    static QString deviceStatusText(const DeviceInfo &device, const QDateTime &now);
    static QString sessionDetailText(const WebSessionInfo &session, const QDateTime &now);
    // The contacts the avatars show: the first three whose invitation was accepted.
    static QList<TrustedContact> avatarContacts(const QList<TrustedContact> &mine);

    DataLoader::State state() const { return loader()->state(); }
    int passkeyCount() const { return data() ? int(data()->security.passkeys.size()) : 0; }
    QString passkeysLine() const;
    RecordListModel *passkeys() const { return m_passkeys; }
    bool approvalOn() const { return data() && !data()->security.devices.isEmpty(); }
    bool keySaved() const { return data() && data()->security.recovery.keySavedAt.has_value(); }
    QString keyTitle() const;
    QString keyLine() const;
    QString contactsLine() const;
    RecordListModel *avatars() const { return m_avatars; }
    QString devicesLabel() const;
    RecordListModel *devices() const { return m_devices; }
    RecordListModel *sessions() const { return m_sessions; }
    QString sessionsLabel() const;

    Q_INVOKABLE void renameDevice(const QString &id);
    Q_INVOKABLE void removeDevice(const QString &id);
    Q_INVOKABLE void renamePasskey(const QString &id);
    Q_INVOKABLE void removePasskey(const QString &id);
    Q_INVOKABLE void endSession(const QString &id);
    Q_INVOKABLE void revokeOthers();
    Q_INVOKABLE void newRecoveryKey();
    Q_INVOKABLE void openContacts();
    // "Add a device": a pairing code for another device, on a page of its own.
    Q_INVOKABLE void addDevice();

    // The same, ending when the action and its reload are done; true when the service took it.
    QCoro::Task<bool> renameDeviceAsync(QString id);
    QCoro::Task<bool> removeDeviceAsync(QString id);
    QCoro::Task<bool> renamePasskeyAsync(QString id);
    QCoro::Task<bool> removePasskeyAsync(QString id);
    QCoro::Task<bool> endSessionAsync(QString id);
    QCoro::Task<bool> revokeOthersAsync();
    QCoro::Task<bool> newRecoveryKeyAsync();

protected:
    QCoro::Task<SecurityData> fetch() override;
    void loaded() override;

private:
    // What a destructive action asks and sends.
    struct Removal
    {
        ConfirmOptions confirm;
        // Empty: no verification (ending this very browser session).
        QString verifyReason;
        std::function<QCoro::Task<>()> call;
        QString doneToast;
    };
    QCoro::Task<bool> runRemoval(Removal removal);
    QCoro::Task<bool> runRename(PromptOptions options, std::function<QCoro::Task<>(QString)> call);
    void updateRows();
    QDateTime now() const;

    RecordListModel *m_passkeys;
    RecordListModel *m_avatars;
    RecordListModel *m_devices;
    RecordListModel *m_sessions;
};

} // namespace norvi
