#include "AccountViewModel.h"

#include "AccountLog.h"
#include "Version.h"
#include "api/NorviApi.h"
#include "async/BothCalls.h"
#include "async/DescribeFailure.h"
#include "dialogs/Prompter.h"
#include "helpers/FeatureHelpers.h"
#include "helpers/IdSessionSource.h"
#include "l10n/NFormat.h"
#include "l10n/Tr.h"
#include "platform/UserVerifier.h"
#include "push/BackgroundService.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

#include <QMetaEnum>

namespace norvi {

namespace {

// The project's site; the support page sits under the language's folder.
constexpr char kSite[] = "https://norvi.com";

QString productKey(ProductId id)
{
    return QString::fromLatin1(QMetaEnum::fromType<ProductId>().valueToKey(int(id)));
}

} // namespace

AccountViewModel::AccountViewModel(QObject *parent)
    : PageViewModel(parent)
    , m_apps(new RecordListModel({"key", "name", "product", "usedLine"}, this))
{
    setSettings(nullptr);
    connect(&AppSettings::instance(), &AppSettings::changed, this, &AccountViewModel::updateApps);
}

QUrl AccountViewModel::supportUrl(bool english)
{
    return QUrl(QString::fromLatin1(kSite) + (english ? QStringLiteral("/en") : QStringLiteral("/ru")) +
                QStringLiteral("/support/"));
}

bool AccountViewModel::isHandleTyped(const QString &typed, const QString &handle)
{
    QString text = typed.trimmed();
    if (text.startsWith(QLatin1Char('@'))) {
        text.remove(0, 1);
    }
    return !handle.isEmpty() && text.toLower() == handle.toLower();
}

QString AccountViewModel::usedLine(const ConnectedApp &app, const Clock &clock)
{
    if (!app.lastUsedAt) {
        return norvi::tr(QStringLiteral("ещё не использовалось"), QStringLiteral("not used yet"));
    }
    return norvi::tr(QStringLiteral("вход %1"), QStringLiteral("used %1"))
        .arg(NFormat::ago(app.lastUsedAt->toLocalTime(), clock));
}

void AccountViewModel::setSettings(AppSettings *settings)
{
    disconnect(m_settingsLink);
    m_settings = settings;
    m_settingsLink =
        connect(&this->settings(), &AppSettings::changed, this, &AccountViewModel::settingsChanged);
    Q_EMIT settingsChanged();
}

AppSettings &AccountViewModel::settings() const
{
    return m_settings ? *m_settings : AppSettings::instance();
}

BackgroundService *AccountViewModel::background() const
{
    return m_background ? m_background.data() : BackgroundService::instance();
}

QString AccountViewModel::email() const
{
    return m_data ? m_data->me.email.value_or(QString()) : QString();
}

bool AccountViewModel::startWithSystem() const
{
    return settings().startWithWindows();
}

bool AccountViewModel::confirmShown() const
{
    return (m_verification == Verification::Available || m_verification == Verification::NotRightNow) &&
           settings().requireUnlock();
}

QString AccountViewModel::startTitle() const
{
#ifdef Q_OS_WIN
    return norvi::tr(QStringLiteral("Запуск с Windows"), QStringLiteral("Start with Windows"));
#else
    return norvi::tr(QStringLiteral("Запускать вместе с системой"), QStringLiteral("Start with the system"));
#endif
}

QString AccountViewModel::startSubtitle() const
{
    return norvi::tr(QStringLiteral("Работать в трее, чтобы запросы приходили сразу"),
                     QStringLiteral("Run in the tray so requests arrive right away"));
}

QString AccountViewModel::confirmTitle() const
{
#ifdef Q_OS_WIN
    return norvi::tr(QStringLiteral("Подтверждать отпечатком или PIN"),
                     QStringLiteral("Confirm with fingerprint or PIN"));
#else
    return norvi::tr(QStringLiteral("Подтверждать системным паролем"),
                     QStringLiteral("Confirm with your system password"));
#endif
}

QString AccountViewModel::confirmSubtitle() const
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

QString AccountViewModel::versionLine() const
{
    return norvi::tr(QStringLiteral("Версия %1"), QStringLiteral("Version %1"))
        .arg(QString::fromLatin1(kVersion));
}

QCoro::Task<QVariant> AccountViewModel::load()
{
    NorviApi &api = session()->api();
    // Both requests are on their way before either is awaited.
    auto answers = co_await bothCalls(api.me(), api.apps());
    AccountData data;
    data.me = std::move(answers.first);
    data.apps = std::move(answers.second);
    co_return QVariant::fromValue(data);
}

void AccountViewModel::loaded()
{
    if (loader()->hasData()) {
        m_data = loader()->data().value<AccountData>();
        if (IdSession *session = this->session(); session && session->me()) {
            session->replaceMe(m_data->me);
        }
    }
    updateApps();
    if (!m_verificationAsked) {
        QCoro::connect(checkVerification(), this, [] {});
    }
}

void AccountViewModel::updateApps()
{
    QList<QVariantMap> rows;
    if (m_data) {
        for (const ConnectedApp &app : m_data->apps) {
            rows.append({{QStringLiteral("key"), app.clientId},
                         {QStringLiteral("name"), app.name},
                         {QStringLiteral("product"), app.product ? productKey(*app.product) : QString()},
                         {QStringLiteral("usedLine"), usedLine(app, clock())}});
        }
    }
    m_apps->setRows(std::move(rows));
}

QCoro::Task<> AccountViewModel::checkVerification()
{
    m_verificationAsked = true;
    IdSession *session = this->session();
    QPointer<UserVerifier> verifier = session ? session->verifier() : nullptr;
    if (!verifier) {
        co_return;
    }
    QPointer<AccountViewModel> self(this);
    UserVerifier::Availability availability = UserVerifier::Availability::Unavailable;
    try {
        availability = co_await verifier->availability();
    } catch (...) {
        qCInfo(lcAccount).noquote() << "cannot tell whether user verification is available:"
                                    << describeFailure(std::current_exception());
    }
    if (!self) {
        co_return;
    }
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

void AccountViewModel::openSecurity()
{
    if (SubPages *sub = pages()) {
        sub->openSecurity();
    }
}

void AccountViewModel::openContacts()
{
    if (SubPages *sub = pages()) {
        sub->openContacts();
    }
}

void AccountViewModel::disconnectApp(const QString &clientId)
{
    QCoro::connect(disconnectAsync(clientId), this, [](bool) {});
}

QCoro::Task<bool> AccountViewModel::disconnectAsync(QString clientId)
{
    Prompter *ask = prompter();
    if (!m_data || !ask) {
        co_return false;
    }
    QString name;
    for (const ConnectedApp &app : m_data->apps) {
        if (app.clientId == clientId) {
            name = app.name;
        }
    }
    if (name.isEmpty()) {
        co_return false;
    }
    QPointer<AccountViewModel> self(this);
    ConfirmOptions options;
    options.title = norvi::tr(QStringLiteral("Отключить %1?"), QStringLiteral("Disconnect %1?")).arg(name);
    options.message = norvi::tr(
        QStringLiteral("Приложение потеряет доступ к вашему Norvi ID. Войти в него можно будет снова."),
        QStringLiteral("The app will lose access to your Norvi ID. You can sign in to it again later."));
    options.confirmLabel = norvi::tr(QStringLiteral("Отключить"), QStringLiteral("Disconnect"));
    options.danger = true;
    const bool confirmed = co_await ask->confirm(std::move(options));
    if (!self || !shown() || !confirmed || !session()) {
        co_return false;
    }
    const bool ok = co_await attempt(session()->api().disconnectApp(clientId));
    if (self && ok) {
        qCInfo(lcAccount) << "an app was disconnected";
        co_await reload();
    }
    co_return ok;
}

void AccountViewModel::setStartWithSystem(bool on)
{
    QCoro::connect(setStartWithSystemAsync(on), this, [] {});
}

QCoro::Task<> AccountViewModel::setStartWithSystemAsync(bool on)
{
    settings().setStartWithWindows(on);
    co_await applySettings();
}

void AccountViewModel::setConfirm(bool on)
{
    QCoro::connect(setConfirmAsync(on), this, [] {});
}

QCoro::Task<> AccountViewModel::setConfirmAsync(bool on)
{
    // Nothing could ask here: the toggle stays off and the stored choice stays as it is.
    if (m_verification != Verification::Available) {
        co_return;
    }
    if (!on && settings().requireUnlock()) {
        // The person this setting guards against would otherwise switch it off and then approve:
        // only a verified user may. A verification that cannot be asked right now is no yes here.
        QPointer<AccountViewModel> self(this);
        QPointer<IdSession> session = this->session();
        if (!session) {
            co_return;
        }
        const UnlockVerdict verdict = co_await session->unlock(
            norvi::tr(QStringLiteral("Подтвердите отключение проверки на этом компьютере"),
                      QStringLiteral("Confirm switching verification off on this computer")));
        if (!self) {
            co_return;
        }
        if (verdict != UnlockVerdict::allowed) {
            if (verdict == UnlockVerdict::unavailable) {
                toast(norvi::tr(
                          QStringLiteral("Проверка сейчас недоступна, поэтому настройка осталась включённой"),
                          QStringLiteral("Verification is not available right now, so the setting stays on")),
                      true);
            }
            // The toggle still shows on: it follows the setting, which has not changed.
            Q_EMIT settingsChanged();
            co_return;
        }
    }
    settings().setRequireUnlock(on);
    co_await applySettings();
}

QCoro::Task<> AccountViewModel::applySettings()
{
    QPointer<BackgroundService> service = background();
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

void AccountViewModel::setExit(Exit exit)
{
    if (m_exit != exit) {
        m_exit = exit;
        Q_EMIT exitChanged();
    }
}

void AccountViewModel::signOut()
{
    QCoro::connect(signOutAsync(), this, [](bool) {});
}

QCoro::Task<bool> AccountViewModel::signOutAsync()
{
    Prompter *ask = prompter();
    if (!ask || m_exit != Exit::None) {
        co_return false;
    }
    QPointer<AccountViewModel> self(this);
    ConfirmOptions options;
    options.title =
        norvi::tr(QStringLiteral("Выйти на этом устройстве?"), QStringLiteral("Sign out on this device?"));
    options.message = norvi::tr(
        QStringLiteral(
            "Устройство будет удалено из аккаунта, ключ на нём стёрт. Чтобы войти снова, понадобится "
            "подтверждение."),
        QStringLiteral("This device will be removed from the account and its key erased. You will need a "
                       "confirmation to sign in again."));
    options.confirmLabel = norvi::tr(QStringLiteral("Выйти"), QStringLiteral("Sign out"));
    options.danger = true;
    const bool confirmed = co_await ask->confirm(std::move(options));
    QPointer<IdSession> session = this->session();
    if (!self || !shown() || !confirmed || !session) {
        co_return false;
    }
    setExit(Exit::SigningOut);
    qCInfo(lcAccount) << "signing out on this device";
    // The sign-out forgets this device whatever the service says; the page goes with it.
    const bool ok = co_await norvi::attempt(self.data(), prompter(), session->signOut());
    if (self) {
        setExit(Exit::None);
    }
    co_return ok;
}

void AccountViewModel::deleteAccount()
{
    QCoro::connect(deleteAccountAsync(), this, [](bool) {});
}

QCoro::Task<bool> AccountViewModel::deleteAccountAsync()
{
    Prompter *ask = prompter();
    const QString handle = this->handle();
    if (!ask || handle.isEmpty() || m_exit != Exit::None) {
        co_return false;
    }
    QPointer<AccountViewModel> self(this);
    ConfirmOptions confirm;
    confirm.title = norvi::tr(QStringLiteral("Удалить аккаунт?"), QStringLiteral("Delete the account?"));
    confirm.message = norvi::tr(
        QStringLiteral("Norvi ID, псевдонимы, доверенные контакты и связи с приложениями будут удалены "
                       "безвозвратно."),
        QStringLiteral("Your Norvi ID, aliases, trusted contacts and app connections will be deleted "
                       "permanently."));
    confirm.confirmLabel = norvi::tr(QStringLiteral("Продолжить"), QStringLiteral("Continue"));
    confirm.danger = true;
    if (!co_await ask->confirm(std::move(confirm)) || !self || !shown()) {
        co_return false;
    }

    ask = prompter();
    if (!ask) {
        co_return false;
    }
    PromptOptions typed;
    typed.title = norvi::tr(QStringLiteral("Подтвердите удаление"), QStringLiteral("Confirm deletion"));
    typed.actionLabel = norvi::tr(QStringLiteral("Удалить навсегда"), QStringLiteral("Delete forever"));
    typed.message = norvi::tr(QStringLiteral("Введите имя @%1, чтобы удалить аккаунт."),
                              QStringLiteral("Type @%1 to delete the account."))
                        .arg(handle);
    typed.hint = QStringLiteral("@") + handle;
    typed.validate = [handle](const QString &text) { return isHandleTyped(text, handle); };
    typed.danger = true;
    const std::optional<QString> text = co_await ask->promptText(std::move(typed));
    // The dialog refuses a wrong handle; a prompter that let one through is refused here too.
    if (!self || !shown() || !text || !isHandleTyped(*text, handle)) {
        co_return false;
    }

    QPointer<IdSession> session = this->session();
    if (!session) {
        co_return false;
    }
    IdSessionSource source(session);
    const bool unlocked = co_await unlockFor(&source, prompter(),
                                             norvi::tr(QStringLiteral("Подтвердите удаление аккаунта"),
                                                       QStringLiteral("Confirm account deletion")));
    if (!self || !shown() || !unlocked || !session) {
        co_return false;
    }

    setExit(Exit::Deleting);
    qCInfo(lcAccount) << "deleting the account";
    // The session signs out the moment the service has deleted the account, whether or not the
    // page is still there to see it.
    const bool ok = co_await attempt(session->deleteAccount());
    if (self) {
        setExit(Exit::None);
    }
    co_return ok;
}

bool AccountViewModel::openSupport()
{
    const QUrl url = supportUrl(AppSettings::instance().isEn());
    if (actions().openUrl(url)) {
        return true;
    }
    qCInfo(lcAccount) << "the support page could not be opened";
    toast(norvi::tr(QStringLiteral("Не удалось открыть ссылку"), QStringLiteral("Could not open the link")),
          true);
    return false;
}

void AccountViewModel::profileSaved()
{
    QCoro::connect(reload(), this, [] {});
}

} // namespace norvi
