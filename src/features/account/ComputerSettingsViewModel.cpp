/*
 * Connects this computer's settings to the toggles and texts of the account tab, and finds out
 * whether the platform can verify its user. The values are read straight from AppSettings, whose
 * change signal is forwarded as settingsChanged; the model itself holds just the outcome of the
 * verification check. Setters save first and then ask the background service to apply, so a failed
 * apply does not undo the choice. Services are held as QPointers because they may be missing or
 * vanish during an await. start() needs the session to be set before it does anything.
 */
#include "ComputerSettingsViewModel.h"

#include "AccountLog.h"
#include "async/DescribeFailure.h"
#include "async/Detached.h"
#include "l10n/Tr.h"
#include "platform/UserVerifier.h"

namespace norvi {

ComputerSettingsViewModel::ComputerSettingsViewModel(QObject *parent)
    : QObject(parent)
{}

// Does not begin the verification check: a session that arrives after componentComplete() needs
// another call of start().
void ComputerSettingsViewModel::setSession(IdSession *session)
{
    if (m_session != session) {
        m_session = session;
        Q_EMIT servicesChanged();
    }
}

void ComputerSettingsViewModel::setSettings(AppSettings *settings)
{
    if (m_settings == settings) {
        return;
    }
    // The stored connection ties the model to the previous settings object; without this, that
    // object would go on triggering settingsChanged. On the first call the handle is empty and
    // nothing is disconnected.
    disconnect(m_settingsLink);
    m_settings = settings;
    if (settings) {
        m_settingsLink =
            connect(settings, &AppSettings::changed, this, &ComputerSettingsViewModel::settingsChanged);
    }
    Q_EMIT servicesChanged();
    // The locale, the toggles and the texts now read from another object, so they have changed
    // even though no setting was edited.
    Q_EMIT settingsChanged();
}

void ComputerSettingsViewModel::setBackground(BackgroundService *service)
{
    if (m_background != service) {
        m_background = service;
        Q_EMIT servicesChanged();
    }
}

void ComputerSettingsViewModel::setDialogHost(DialogHost *host)
{
    if (m_dialogHost != host) {
        m_dialogHost = host;
        Q_EMIT servicesChanged();
    }
}

// A prompter set directly comes before the dialog host's. With neither the result is null, so
// callers have to test it.
Prompter *ComputerSettingsViewModel::prompter() const
{
    if (m_prompter) {
        return m_prompter;
    }
    return m_dialogHost ? m_dialogHost->prompter() : nullptr;
}

QString ComputerSettingsViewModel::locale() const
{
    return m_settings ? m_settings->locale() : QString();
}

QString ComputerSettingsViewModel::languageTitle() const
{
    return norvi::tr(QStringLiteral("Язык"), QStringLiteral("Language"));
}

void ComputerSettingsViewModel::setLocale(const QString &locale)
{
    // The comparison is exact, so "EN" or "en-US" is ignored. Nothing is emitted here; views
    // refresh through the link made in setSettings() when AppSettings reports a change.
    if (m_settings && (locale == QLatin1String("ru") || locale == QLatin1String("en"))) {
        m_settings->setLocale(locale);
    }
}

bool ComputerSettingsViewModel::startWithSystem() const
{
    return m_settings && m_settings->startWithWindows();
}

// A stored requireUnlock shows as on in Available and NotRightNow, and as off in Checking and
// Unavailable. The stored value is not touched, so the toggle can show off while the setting is
// on.
bool ComputerSettingsViewModel::confirmShown() const
{
    return (m_verification == Verification::Available || m_verification == Verification::NotRightNow) &&
           m_settings && m_settings->requireUnlock();
}

QString ComputerSettingsViewModel::startTitle() const
{
#ifdef Q_OS_WIN
    return norvi::tr(QStringLiteral("Запуск с Windows"), QStringLiteral("Start with Windows"));
#else
    return norvi::tr(QStringLiteral("Запускать вместе с системой"), QStringLiteral("Start with the system"));
#endif
}

QString ComputerSettingsViewModel::startSubtitle() const
{
    return norvi::tr(QStringLiteral("Работать в трее, чтобы запросы приходили сразу"),
                     QStringLiteral("Run in the tray so requests arrive right away"));
}

QString ComputerSettingsViewModel::confirmTitle() const
{
#ifdef Q_OS_WIN
    return norvi::tr(QStringLiteral("Подтверждать отпечатком или PIN"),
                     QStringLiteral("Confirm with fingerprint or PIN"));
#else
    return norvi::tr(QStringLiteral("Подтверждать системным паролем"),
                     QStringLiteral("Confirm with your system password"));
#endif
}

// Checking and Available share the last text, so the subtitle does not announce a problem before
// the platform has answered.
QString ComputerSettingsViewModel::confirmSubtitle() const
{
    if (m_verification == Verification::Unavailable) {
        return norvi::tr(QStringLiteral("На этом компьютере подтверждение недоступно"),
                         QStringLiteral("Verification is not available on this computer"));
    }
    if (m_verification == Verification::NotRightNow) {
        return norvi::tr(QStringLiteral("Системная проверка сейчас не отвечает; важные действия спросят, "
                                        "продолжать ли без неё"),
                         QStringLiteral("The system's verification is not answering right now; sensitive "
                                        "actions will ask whether to go on without it"));
    }
    return norvi::tr(QStringLiteral("Перед подтверждением входа и важных действий"),
                     QStringLiteral("Before approving sign-ins and sensitive actions"));
}

void ComputerSettingsViewModel::start()
{
    // Without a session the check is not marked as asked, so a later start() can still run it.
    if (!m_verificationAsked && m_session) {
        runDetached(checkVerification(), lcAccount, "checking user verification");
    }
}

QCoro::Task<> ComputerSettingsViewModel::checkVerification()
{
    // Set before the first suspension, so a second start() during the check does not begin
    // another. It also stays set when there is no verifier, in which case m_verification remains
    // Checking.
    m_verificationAsked = true;
    QPointer<UserVerifier> verifier = m_session ? m_session->verifier() : nullptr;
    if (!verifier) {
        co_return;
    }
    QPointer<ComputerSettingsViewModel> self(this);
    // The starting value is also the answer when availability() throws: the switch below turns it
    // into NotRightNow, so an error is not mistaken for a computer that cannot verify at all.
    UserVerifier::Availability availability = UserVerifier::Availability::Unavailable;
    try {
        availability = co_await verifier->availability();
    } catch (...) {
        qCInfo(lcAccount).noquote() << "cannot tell whether user verification is available:"
                                    << describeFailure(std::current_exception());
    }
    // The model may have been destroyed while the platform was answering; from here on its members
    // are written.
    if (!self) {
        co_return;
    }
    // The names do not line up between the two enums: the verifier's NotSupported becomes
    // Unavailable here, and the verifier's Unavailable becomes NotRightNow. The first is a lasting
    // lack, the second a passing one.
    switch (availability) {
    case UserVerifier::Availability::Available:
        m_verification = Verification::Available;
        break;
    case UserVerifier::Availability::NotSupported:
        m_verification = Verification::Unavailable;
        break;
    case UserVerifier::Availability::Unavailable:
        m_verification = Verification::NotRightNow;
        break;
    }
    Q_EMIT settingsChanged();
}

void ComputerSettingsViewModel::setStartWithSystem(bool on)
{
    runDetached(setStartWithSystemAsync(on), lcAccount, "start with the system");
}

// Saves before the first suspension, so the choice is stored even if the model goes away while the
// service is applying it.
QCoro::Task<> ComputerSettingsViewModel::setStartWithSystemAsync(bool on)
{
    if (!m_settings) {
        co_return;
    }
    m_settings->setStartWithWindows(on);
    co_await applySettings();
}

void ComputerSettingsViewModel::setConfirm(bool on)
{
    runDetached(setConfirmAsync(on), lcAccount, "the verification setting");
}

// Takes a change in the Available state alone; Checking, Unavailable and NotRightNow leave the
// setting untouched. Switching on saves at once, while switching off a setting that is on has to
// pass session->unlock() first.
QCoro::Task<> ComputerSettingsViewModel::setConfirmAsync(bool on)
{
    // Nothing could ask here: the toggle stays off and the stored choice stays as it is.
    if (m_verification != Verification::Available || !m_settings) {
        co_return;
    }
    QPointer<ComputerSettingsViewModel> self(this);
    // Switching off what is already off needs no verification and goes straight on to the save.
    if (!on && m_settings->requireUnlock()) {
        // The person this setting guards against would otherwise switch it off and then approve:
        // only a verified user may. A verification that cannot be asked right now is no yes here.
        QPointer<IdSession> session = m_session;
        if (!session) {
            co_return;
        }
        const UnlockVerdict verdict = co_await session->unlock(
            norvi::tr(QStringLiteral("Подтвердите отключение проверки на этом компьютере"),
                      QStringLiteral("Confirm switching verification off on this computer")));
        // Both may have gone while the user was being asked; m_settings is used again below.
        if (!self || !m_settings) {
            co_return;
        }
        if (verdict != UnlockVerdict::allowed) {
            // Of the verdicts other than allowed, this one alone gets a toast, so that the user
            // learns why the toggle went back.
            if (verdict == UnlockVerdict::unavailable) {
                if (Prompter *ask = prompter()) {
                    ask->showToast(
                        norvi::tr(QStringLiteral(
                                      "Проверка сейчас недоступна, поэтому настройка осталась включённой"),
                                  QStringLiteral(
                                      "Verification is not available right now, so the setting stays on")),
                        true);
                }
            }
            // The toggle still shows on: it follows the setting, which has not changed.
            Q_EMIT settingsChanged();
            co_return;
        }
    }
    m_settings->setRequireUnlock(on);
    co_await applySettings();
}

// Shared last step of both setters. Failures end here as log entries, so a caller's task does not
// fail once the setting has been saved.
QCoro::Task<> ComputerSettingsViewModel::applySettings()
{
    // No member is read after the await below, which is why this method keeps no QPointer to the
    // model itself.
    QPointer<BackgroundService> service = m_background;
    if (!service) {
        qCInfo(lcAccount) << "no background service to apply the settings to";
        co_return;
    }
    try {
        co_await service->applySettings();
    } catch (...) {
        // The setting is saved; the next start applies it again.
        qCWarning(lcAccount).noquote()
            << "the settings were saved but not applied:" << describeFailure(std::current_exception());
    }
}

} // namespace norvi
