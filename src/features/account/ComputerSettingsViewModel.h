#pragma once

#include "dialogs/DialogHost.h"
#include "dialogs/Prompter.h"
#include "push/BackgroundService.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace norvi {

// This computer's settings on the account tab: start with the system and the verification
// before approvals. They belong to the computer, not to the account, so they need no load.
//
// A setting is written to the settings file first, then the background service is asked to
// apply it; a failure to apply is logged and the setting stays. The verification setting shows
// off, with its reason, on a computer that has no way to verify its user.
class ComputerSettingsViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The session asks the platform's verification and verifies the user before switching it off.
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(norvi::AppSettings *settings READ settings WRITE setSettings NOTIFY servicesChanged REQUIRED)
    // Applies a changed setting to the system; none (as before start-up has made it) only saves.
    Q_PROPERTY(
        norvi::BackgroundService *background READ background WRITE setBackground NOTIFY servicesChanged)
    // For the toast of a refusal; a prompter handed in from C++ wins.
    Q_PROPERTY(norvi::DialogHost *dialogHost READ dialogHost WRITE setDialogHost NOTIFY servicesChanged)
    // The program's language, "ru" or "en": the same setting the profile editor's save follows.
    Q_PROPERTY(QString locale READ locale NOTIFY settingsChanged)
    Q_PROPERTY(QString languageTitle READ languageTitle NOTIFY settingsChanged)
    Q_PROPERTY(bool startWithSystem READ startWithSystem NOTIFY settingsChanged)
    // What the verification toggle shows: the setting, or off where nothing can verify. Switching
    // it off asks for the verification first; switching it on does not.
    Q_PROPERTY(bool confirmShown READ confirmShown NOTIFY settingsChanged)
    Q_PROPERTY(
        norvi::ComputerSettingsViewModel::Verification verification READ verification NOTIFY settingsChanged)
    Q_PROPERTY(QString startTitle READ startTitle NOTIFY settingsChanged)
    Q_PROPERTY(QString startSubtitle READ startSubtitle NOTIFY settingsChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY settingsChanged)
    Q_PROPERTY(QString confirmSubtitle READ confirmSubtitle NOTIFY settingsChanged)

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

    explicit ComputerSettingsViewModel(QObject *parent = nullptr);

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    AppSettings *settings() const { return m_settings; }
    void setSettings(AppSettings *settings);
    BackgroundService *background() const { return m_background; }
    void setBackground(BackgroundService *service);
    DialogHost *dialogHost() const { return m_dialogHost; }
    void setDialogHost(DialogHost *host);
    // Replaces the dialog host's prompter for tests.
    void setPrompter(Prompter *prompter) { m_prompter = prompter; }

    QString locale() const;
    QString languageTitle() const;
    bool startWithSystem() const;
    bool confirmShown() const;
    Verification verification() const { return m_verification; }
    QString startTitle() const;
    QString startSubtitle() const;
    QString confirmTitle() const;
    QString confirmSubtitle() const;

    // Shown: asks the platform whether it can verify the user. Once; needs the session.
    Q_INVOKABLE void start();
    // Switches the program's language at once; anything but "ru" or "en" changes nothing.
    Q_INVOKABLE void setLocale(const QString &locale);
    Q_INVOKABLE void setStartWithSystem(bool on);
    Q_INVOKABLE void setConfirm(bool on);

    // The same, ending when done.
    QCoro::Task<> setStartWithSystemAsync(bool on);
    QCoro::Task<> setConfirmAsync(bool on);
    QCoro::Task<> checkVerification();

    void classBegin() override {}
    void componentComplete() override { start(); }

Q_SIGNALS:
    void servicesChanged();
    void settingsChanged();

private:
    QCoro::Task<> applySettings();
    Prompter *prompter() const;

    QPointer<IdSession> m_session;
    QPointer<AppSettings> m_settings;
    QPointer<BackgroundService> m_background;
    QPointer<DialogHost> m_dialogHost;
    QPointer<Prompter> m_prompter;
    Verification m_verification = Verification::Checking;
    bool m_verificationAsked = false;
    QMetaObject::Connection m_settingsLink;
};

} // namespace norvi
