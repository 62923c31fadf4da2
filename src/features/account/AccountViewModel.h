#pragma once

#include "ProfileEditorModel.h"
#include "api/Models.h"
#include "helpers/PageViewModel.h"
#include "helpers/RecordListModel.h"

#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace norvi {

// What the account tab loads: the account and its connected apps, fetched together.
struct AccountData
{
    Me me;
    QList<ConnectedApp> apps;
};

// The account tab: who is signed in, the way to the security page and the trusted contacts, the
// connected apps with their disconnect, the support links, the version, and the two ways out
// (sign out here, delete the account). This computer's settings on the same tab are
// ComputerSettingsViewModel's.
class AccountViewModel : public PageViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(norvi::DataLoader::State state READ state NOTIFY contentChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY contentChanged)
    Q_PROPERTY(QString handle READ handle NOTIFY contentChanged)
    // Empty when the account has none.
    Q_PROPERTY(QString email READ email NOTIFY contentChanged)
    // key (the client id), name, product (mail, vpn, notes, tweak or empty), usedLine.
    Q_PROPERTY(norvi::RecordListModel *apps READ apps CONSTANT)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY contentChanged)
    Q_PROPERTY(norvi::AccountViewModel::Exit exit READ exit NOTIFY exitChanged)

public:
    // A way out in progress.
    enum class Exit
    {
        None,
        SigningOut,
        Deleting
    };
    Q_ENUM(Exit)

    explicit AccountViewModel(QObject *parent = nullptr);

    // The support page in the language given: "<site>/en/support/" or "<site>/ru/support/".
    static QUrl supportUrl(bool english);
    // The deletion prompt accepts the handle trimmed, with or without one leading "@", in any case.
    static bool isHandleTyped(const QString &typed, const QString &handle);
    // "used 5 min ago" or "not used yet".
    static QString usedLine(const ConnectedApp &app, const Clock &clock);

    DataLoader::State state() const { return loader()->state(); }
    QString displayName() const { return m_data ? m_data->me.displayName : QString(); }
    QString handle() const { return m_data ? m_data->me.handle : QString(); }
    QString email() const;
    RecordListModel *apps() const { return m_apps; }
    QString versionLine() const;
    Exit exit() const { return m_exit; }

    Q_INVOKABLE void openSecurity();
    Q_INVOKABLE void openContacts();
    Q_INVOKABLE void disconnectApp(const QString &clientId);
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void deleteAccount();
    // Opens the support page in the language of this moment.
    Q_INVOKABLE bool openSupport();
    // The model of a profile editor about to open, over the account as loaded. It belongs to the
    // page, not to the dialog: a save that ends after the dialog has closed still reloads the
    // page. It goes once its dialog has gone and no save runs.
    Q_INVOKABLE norvi::ProfileEditorModel *openEditor();

    // The same, ending when done; true when the action went through.
    QCoro::Task<bool> disconnectAsync(QString clientId);
    QCoro::Task<bool> signOutAsync();
    QCoro::Task<bool> deleteAccountAsync();

Q_SIGNALS:
    void exitChanged();

protected:
    QCoro::Task<QVariant> load() override;
    void loaded() override;

private:
    void updateApps();
    void setExit(Exit exit);

    std::optional<AccountData> m_data;
    RecordListModel *m_apps;
    Exit m_exit = Exit::None;
};

} // namespace norvi
