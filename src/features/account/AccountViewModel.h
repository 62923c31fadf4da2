#pragma once

#include "api/Models.h"
#include "helpers/PageModel.h"
#include "helpers/RecordListModel.h"
#include "push/BackgroundService.h"
#include "system/AppSettings.h"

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
// connected apps with their disconnect, this computer's two settings, the support links, the
// version, and the two ways out (sign out here, delete the account).
//
// A setting is written to the settings file first, then the background service is asked to
// apply it; a failure to apply is logged and the setting stays. The verification setting shows
// off, with its reason, on a computer that has no way to verify its user.
class AccountViewModel : public PageModel<AccountData>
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
    Q_PROPERTY(bool startWithSystem READ startWithSystem NOTIFY settingsChanged)
    // What the verification toggle shows: the setting, or off where nothing can verify. Switching
    // it off asks for the verification first; switching it on does not.
    Q_PROPERTY(bool confirmShown READ confirmShown NOTIFY settingsChanged)
    Q_PROPERTY(norvi::AccountViewModel::Verification verification READ verification NOTIFY settingsChanged)
    Q_PROPERTY(QString startTitle READ startTitle NOTIFY contentChanged)
    Q_PROPERTY(QString startSubtitle READ startSubtitle NOTIFY contentChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY contentChanged)
    Q_PROPERTY(QString confirmSubtitle READ confirmSubtitle NOTIFY settingsChanged)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY contentChanged)
    Q_PROPERTY(norvi::AccountViewModel::Exit exit READ exit NOTIFY exitChanged)

public:
    // Whether this computer can verify its user before an approval.
    enum class Verification
    {
        Checking,
        Available,
        // Nothing on this computer can verify its user.
        Unavailable,
        // The platform's verification failed or did not answer when asked; the setting stays as
        // it is and sensitive actions say so when they come.
        NotRightNow
    };
    Q_ENUM(Verification)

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

    // Replace the settings and the background service for tests; none set means the process's.
    void setSettings(AppSettings *settings);
    void setBackground(BackgroundService *service) { m_background = service; }
    AppSettings &settings() const;
    BackgroundService *background() const;

    DataLoader::State state() const { return loader()->state(); }
    QString displayName() const { return data() ? data()->me.displayName : QString(); }
    QString handle() const { return data() ? data()->me.handle : QString(); }
    QString email() const;
    RecordListModel *apps() const { return m_apps; }
    bool startWithSystem() const;
    bool confirmShown() const;
    Verification verification() const { return m_verification; }
    QString startTitle() const;
    QString startSubtitle() const;
    QString confirmTitle() const;
    QString confirmSubtitle() const;
    QString versionLine() const;
    Exit exit() const { return m_exit; }

    Q_INVOKABLE void openSecurity();
    Q_INVOKABLE void openContacts();
    Q_INVOKABLE void disconnectApp(const QString &clientId);
    Q_INVOKABLE void setStartWithSystem(bool on);
    Q_INVOKABLE void setConfirm(bool on);
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void deleteAccount();
    // Opens the support page in the language of this moment.
    Q_INVOKABLE bool openSupport();
    // The profile editor saved: the page shows the account as the service has it now.
    Q_INVOKABLE void profileSaved();

    // The same, ending when done; true when the action went through.
    QCoro::Task<bool> disconnectAsync(QString clientId);
    QCoro::Task<> setStartWithSystemAsync(bool on);
    QCoro::Task<> setConfirmAsync(bool on);
    QCoro::Task<bool> signOutAsync();
    QCoro::Task<bool> deleteAccountAsync();
    // Asks the platform whether it can verify the user; the page does so when it starts.
    QCoro::Task<> checkVerification();

Q_SIGNALS:
    void settingsChanged();
    void exitChanged();

protected:
    QCoro::Task<AccountData> fetch() override;
    void loaded() override;

private:
    QCoro::Task<> applySettings();
    void updateApps();
    void setExit(Exit exit);

    RecordListModel *m_apps;
    QPointer<AppSettings> m_settings;
    QPointer<BackgroundService> m_background;
    Verification m_verification = Verification::Checking;
    bool m_verificationAsked = false;
    Exit m_exit = Exit::None;
    QMetaObject::Connection m_settingsLink;
};

} // namespace norvi
