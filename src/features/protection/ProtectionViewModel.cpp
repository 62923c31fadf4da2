/*
 * Turns the service's security overview into the rows of the protection checks and runs the fix
 * behind each open one. fetch() gets the overview and the verifier's availability, and loaded()
 * has updateRows() build a row per check in the fixed order. A row's key is the check's name,
 * which fix() compares to choose between the website, a sub-page and a new recovery key.
 * Separately, the texts about the device key and system password confirmation are computed on
 * demand from the data protection, the settings and the stored availability.
 */
#include "ProtectionViewModel.h"

#include "ProtectionLog.h"
#include "api/NorviApi.h"
#include "async/Detached.h"
#include "l10n/Plural.h"
#include "l10n/Tr.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"

#include <QPointer>

namespace norvi {

namespace {

QString checkIcon(ProtectionCheck check)
{
    // With no default label, a compiler can warn when a new check lacks its case; the return after
    // the switch serves values outside the enum.
    switch (check) {
    case ProtectionCheck::passkey:
        return QStringLiteral("key_outlined");
    case ProtectionCheck::twoDevices:
        return QStringLiteral("devices_outlined");
    case ProtectionCheck::recoveryKey:
        return QStringLiteral("vpn_key_outlined");
    case ProtectionCheck::trustedContacts:
        return QStringLiteral("group_outlined");
    case ProtectionCheck::noAlerts:
        return QStringLiteral("notifications_none_outlined");
    }
    return QString();
}

} // namespace

// The role names given to the model are the same strings updateRows() uses as map keys, so a
// renamed role has to change in both places. Row texts are finished strings, which is why a
// settings change rebuilds them.
ProtectionViewModel::ProtectionViewModel(QObject *parent)
    : PageModel(parent)
    , m_checks(new RecordListModel({"key", "icon", "heading", "text", "done", "actionLabel"}, this))
{
    connect(&AppSettings::instance(), &AppSettings::changed, this, &ProtectionViewModel::updateRows);
}

const QList<ProtectionCheck> &ProtectionViewModel::order()
{
    // Built on the first call and then shared, so callers get a reference that stays valid.
    static const QList<ProtectionCheck> checks = {
        ProtectionCheck::passkey, ProtectionCheck::twoDevices, ProtectionCheck::recoveryKey,
        ProtectionCheck::trustedContacts, ProtectionCheck::noAlerts};
    return checks;
}

// These strings are row keys as well as the argument fix() expects. They are identifiers, not
// display text, and must stay distinct and the same in every language.
QString ProtectionViewModel::checkName(ProtectionCheck check)
{
    switch (check) {
    case ProtectionCheck::passkey:
        return QStringLiteral("passkey");
    case ProtectionCheck::twoDevices:
        return QStringLiteral("twoDevices");
    case ProtectionCheck::recoveryKey:
        return QStringLiteral("recoveryKey");
    case ProtectionCheck::trustedContacts:
        return QStringLiteral("trustedContacts");
    case ProtectionCheck::noAlerts:
        return QStringLiteral("noAlerts");
    }
    return QString();
}

bool ProtectionViewModel::isDone(const Protection &protection, ProtectionCheck check)
{
    return protection.done(check).value_or(false);
}

// The language is chosen during the call, so a title that is already in a row stays as it was
// until updateRows() runs again.
QString ProtectionViewModel::checkTitle(ProtectionCheck check)
{
    switch (check) {
    case ProtectionCheck::passkey:
        return norvi::tr(QStringLiteral("Ключ доступа"), QStringLiteral("Passkey"));
    case ProtectionCheck::twoDevices:
        return norvi::tr(QStringLiteral("Два устройства"), QStringLiteral("Two devices"));
    case ProtectionCheck::recoveryKey:
        return norvi::tr(QStringLiteral("Ключ восстановления"), QStringLiteral("Recovery key"));
    case ProtectionCheck::trustedContacts:
        return norvi::tr(QStringLiteral("Доверенные контакты"), QStringLiteral("Trusted contacts"));
    case ProtectionCheck::noAlerts:
        return norvi::tr(QStringLiteral("Нет тревог"), QStringLiteral("No alerts"));
    }
    return QString();
}

// Only the open trusted contacts check uses the threshold; the others depend on the check and its
// done flag alone.
QString ProtectionViewModel::checkText(ProtectionCheck check, bool done, int threshold)
{
    switch (check) {
    case ProtectionCheck::passkey:
        return done ? norvi::tr(QStringLiteral("Вход без пароля с этого или другого устройства"),
                                QStringLiteral("Passwordless sign-in with a passkey"))
                    : norvi::tr(QStringLiteral("Добавьте на сайте в кабинете"),
                                QStringLiteral("Add one on the website, in your account"));
    case ProtectionCheck::twoDevices:
        return done ? norvi::tr(QStringLiteral("Подтвердить вход можно с другого устройства"),
                                QStringLiteral("Sign-ins can be approved from another device"))
                    : norvi::tr(QStringLiteral("Войдите в Norvi ID ещё на одном устройстве"),
                                QStringLiteral("Sign in to Norvi ID on one more device"));
    case ProtectionCheck::recoveryKey:
        return done ? norvi::tr(QStringLiteral("Сохранён: им можно вернуть вход"),
                                QStringLiteral("Saved: it can bring your access back"))
                    : norvi::tr(QStringLiteral("Не сохранён: без него сложнее вернуть вход"),
                                QStringLiteral("Not saved: access is harder to regain without it"));
    case ProtectionCheck::trustedContacts: {
        if (done) {
            return norvi::tr(QStringLiteral("Ваши люди помогут вернуть вход"),
                             QStringLiteral("Your people can help you regain access"));
        }
        // The order one, few, many has to match the index from russianPluralForm(): 1 takes the
        // first form, 3 the second and 5 the third.
        static const QString forms[] = {QStringLiteral("контакт"), QStringLiteral("контакта"),
                                        QStringLiteral("контактов")};
        return norvi::tr(
            QStringLiteral("Добавьте минимум %1 %2").arg(threshold).arg(forms[russianPluralForm(threshold)]),
            QStringLiteral("Add at least %1 contacts").arg(threshold));
    }
    case ProtectionCheck::noAlerts:
        return done ? norvi::tr(QStringLiteral("Подозрительных событий нет"),
                                QStringLiteral("No suspicious events"))
                    : norvi::tr(QStringLiteral("Есть подозрительные события, проверьте историю ниже"),
                                QStringLiteral("There are suspicious events, check the history below"));
    }
    return QString();
}

// Labels are for open checks; updateRows() leaves the label empty for a done one without calling
// this.
QString ProtectionViewModel::actionLabel(ProtectionCheck check)
{
    switch (check) {
    case ProtectionCheck::passkey:
        return norvi::tr(QStringLiteral("Открыть сайт"), QStringLiteral("Open site"));
    case ProtectionCheck::recoveryKey:
        return norvi::tr(QStringLiteral("Сохранить новый"), QStringLiteral("Save a new one"));
    case ProtectionCheck::twoDevices:
        return norvi::tr(QStringLiteral("Добавить устройство"), QStringLiteral("Add a device"));
    case ProtectionCheck::trustedContacts:
        return norvi::tr(QStringLiteral("Исправить"), QStringLiteral("Fix"));
    // No button here: the check's own text sends the user to the history instead, and fix() has no
    // branch for it.
    case ProtectionCheck::noAlerts:
        return QString();
    }
    return QString();
}

// Works on the service's base address and keeps any path it already has. A path of "/id//" with a
// query becomes "/id/account", and a bare "/" becomes "/account". An invalid or empty address
// gives an empty QUrl, which openSite() treats as a failure.
QUrl ProtectionViewModel::accountSite(const QUrl &service)
{
    if (!service.isValid() || service.isEmpty()) {
        return QUrl();
    }
    // The query and fragment belong to the service address; left in place, they would follow the
    // new path.
    QUrl site = service.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString path = site.path();
    // A loop, since there may be several trailing slashes; any left over would double up with the
    // one in "/account".
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    site.setPath(path + QStringLiteral("/account"));
    return site;
}

QString ProtectionViewModel::scoreLine() const
{
    // Before data arrives score() is 0, so the line reads as improvable; 99 does too, and the
    // other wording starts at 100.
    return score() < 100 ? norvi::tr(QStringLiteral("есть что улучшить"), QStringLiteral("can be improved"))
                         : norvi::tr(QStringLiteral("всё под защитой"), QStringLiteral("fully protected"));
}

// The overview is the result, while the availability is a side product stored in m_verification.
// Without a verifier that optional stays unset, which the verification methods do not treat as
// NotSupported.
QCoro::Task<SecurityOverview> ProtectionViewModel::fetch()
{
    QPointer<ProtectionViewModel> self(this);
    SecurityOverview security = co_await session()->api().security();
    if (self && session() && session()->verifier())
        m_verification = co_await session()->verifier()->availability();
    co_return security;
}

// A data protection set on the model wins over the active one. With neither, the place is Unknown
// and the key text says that it cannot be reached.
Dpapi::KeyPlace ProtectionViewModel::keyPlace() const
{
    const Dpapi *dpapi = m_dpapi ? m_dpapi : Dpapi::active();
    return dpapi ? dpapi->describeProtection() : Dpapi::KeyPlace::Unknown;
}

AppSettings &ProtectionViewModel::settings() const
{
    return m_settings ? *m_settings : AppSettings::instance();
}

QString ProtectionViewModel::keyTextOf(Dpapi::KeyPlace place)
{
    switch (place) {
    case Dpapi::KeyPlace::Keyring:
        return norvi::tr(QStringLiteral("В связке ключей вашего рабочего стола (Secret Service)"),
                         QStringLiteral("In your desktop's keyring (Secret Service)"));
    case Dpapi::KeyPlace::UserFile:
        return norvi::tr(
            QStringLiteral("В файле, который может прочитать только ваш пользователь: на этом компьютере нет "
                           "связки ключей"),
            QStringLiteral("In a file that only your user can read: there is no keyring on this computer"));
    case Dpapi::KeyPlace::WindowsUser:
        return norvi::tr(QStringLiteral("Защищён Windows для вашей учётной записи (защита данных)"),
                         QStringLiteral("Protected by Windows for your user account (data protection)"));
    // Leaves the switch to share the closing text with any value outside the enum.
    case Dpapi::KeyPlace::Unknown:
        break;
    }
    return norvi::tr(QStringLiteral("Хранилище ключа сейчас недоступно"),
                     QStringLiteral("Where the key is kept cannot be reached just now"));
}

QString ProtectionViewModel::keyFixText() const
{
    // Advice is given only for a key in a user file; the other places, Unknown included, return an
    // empty string.
    if (!keyWeaker())
        return {};
    return norvi::tr(
        QStringLiteral("Установите связку ключей (например, GNOME Keyring или KWallet) и войдите в систему "
                       "снова. Когда она заработает, ключ сам переедет туда."),
        QStringLiteral(
            "Install a keyring (GNOME Keyring or KWallet, for example) and sign in to your desktop "
            "again. Once it runs, the key moves there by itself."));
}

QString ProtectionViewModel::verificationText() const
{
    // Tested before the setting, so a computer that cannot verify is described as such even when
    // the setting is off too. An empty result means that the setting is on and verification is not
    // known to be unsupported.
    if (m_verification == UserVerifier::Availability::NotSupported)
        return norvi::tr(QStringLiteral("Подтверждение системным паролем на этом компьютере недоступно."),
                         QStringLiteral("Confirmation with your system password is not available on this "
                                        "computer."));
    if (!settings().requireUnlock())
        return norvi::tr(QStringLiteral("Подтверждение системным паролем выключено."),
                         QStringLiteral("Confirmation with your system password is off."));
    return {};
}

bool ProtectionViewModel::canTurnOnVerification() const
{
    // An unset m_verification differs from NotSupported, so before the availability is known the
    // switch is offered whenever the setting is off.
    return !settings().requireUnlock() && m_verification != UserVerifier::Availability::NotSupported;
}

void ProtectionViewModel::turnOnVerification()
{
    // Checked again because QML can call this at any time; when the setting is already on or
    // verification is unsupported, nothing is written or signalled.
    if (!canTurnOnVerification())
        return;
    settings().setRequireUnlock(true); // saved at once
    // The settings handler connected in the constructor only rebuilds the check rows; the
    // verification text and its button listen to this signal.
    Q_EMIT contentChanged();
}

void ProtectionViewModel::loaded()
{
    updateRows();
}

void ProtectionViewModel::updateRows()
{
    QList<QVariantMap> rows;
    // Without data the model is given an empty list, so no checks are shown as open before the
    // service has answered.
    if (data()) {
        for (ProtectionCheck check : order()) {
            const bool done = isDone(data()->protection, check);
            rows.append({{QStringLiteral("key"), checkName(check)},
                         {QStringLiteral("icon"), checkIcon(check)},
                         {QStringLiteral("heading"), checkTitle(check)},
                         {QStringLiteral("text"), checkText(check, done, data()->recovery.threshold)},
                         {QStringLiteral("done"), done},
                         {QStringLiteral("actionLabel"), done ? QString() : actionLabel(check)}});
        }
    }
    m_checks->setRows(std::move(rows));
}

// Compares with checkName() rather than with literals, so keys and branches cannot drift apart.
// The alerts check and unknown names match no branch and do nothing.
void ProtectionViewModel::fix(const QString &check)
{
    if (check == checkName(ProtectionCheck::passkey)) {
        openSite();
    } else if (check == checkName(ProtectionCheck::twoDevices)) {
        // pages() can be null, in which case the request is dropped.
        if (SubPages *sub = pages()) {
            sub->openAddDevice();
        }
    } else if (check == checkName(ProtectionCheck::recoveryKey)) {
        newRecoveryKey();
    } else if (check == checkName(ProtectionCheck::trustedContacts)) {
        if (SubPages *sub = pages()) {
            sub->openContacts();
        }
    }
}

void ProtectionViewModel::openSite()
{
    const QUrl site = session() ? accountSite(session()->api().baseUrl()) : QUrl();
    // The empty test comes first, so openUrl() never receives an empty address; a missing session,
    // an unusable address and a refused opening all end in the same message.
    if (site.isEmpty() || !actions().openUrl(site)) {
        qCInfo(lcProtection) << "the account website could not be opened";
        toast(norvi::tr(QStringLiteral("Не удалось открыть сайт"),
                        QStringLiteral("Could not open the website")),
              true);
    }
}

void ProtectionViewModel::newRecoveryKey()
{
    runDetached(newRecoveryKeyAsync(), lcProtection, "issuing a new recovery key");
}

// Returns whether the rotation ended with the new key kept. Only then is the page reloaded, since
// the recovery key check may have changed; otherwise the shown data stays.
QCoro::Task<bool> ProtectionViewModel::newRecoveryKeyAsync()
{
    // The model may be destroyed while the user is busy with the rotation. The guard and the
    // result live in the coroutine, so both can still be read afterwards.
    QPointer<ProtectionViewModel> self(this);
    const bool kept = co_await startRecoveryKeyRotation();
    if (self && kept) {
        co_await reload();
    }
    co_return kept;
}

} // namespace norvi
