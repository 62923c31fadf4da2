/*
 * Loads the account's security overview and trusted contacts, turns them into rows and lines of
 * text for the page, and runs the actions the user starts there. A load ends in updateRows, which
 * refills the four list models. Each action looks up its record in the loaded data, builds its
 * question and its request, and hands both to runRemoval or runRename, which talk to the user,
 * send the request and reload. The plain methods start the Async coroutines detached, and the
 * coroutines report whether the action went through.
 */
#include "SecurityViewModel.h"

#include "SecurityLog.h"
#include "api/NorviApi.h"
#include "async/BothCalls.h"
#include "async/Detached.h"
#include "dialogs/Prompter.h"
#include "helpers/FeatureHelpers.h"
#include "l10n/NFormat.h"
#include "l10n/Tr.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

#include <QPointer>

namespace norvi {

namespace {

const QString kSeparator = QStringLiteral(" · ");

// Gives back a copy of the first record with this id, so the result does not depend on the list
// staying in place. An unknown id gives nullopt, which the actions treat as a reason to stop
// before asking the user anything.
template <typename Record> std::optional<Record> findById(const QList<Record> &records, const QString &id)
{
    for (const Record &record : records) {
        if (record.id == id) {
            return record;
        }
    }
    return std::nullopt;
}

} // namespace

// The four models are created once, as children of this object, and later only get new rows. The
// role names listed here must match the keys that updateRows puts in its maps.
SecurityViewModel::SecurityViewModel(QObject *parent)
    : PageModel(parent)
    , m_passkeys(new RecordListModel({"key", "name", "usedText"}, this))
    , m_avatars(new RecordListModel({"key", "name", "seed"}, this))
    , m_devices(
          new RecordListModel({"key", "name", "desktop", "current", "online", "status", "removable"}, this))
    , m_sessions(new RecordListModel({"key", "browser", "detail", "current"}, this))
{
    // The row texts are stored ready-made in the models, so a settings change has to build them
    // again. This uses the data already loaded and sends no request.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &SecurityViewModel::updateRows);
}

QString SecurityViewModel::saveMethodText(RecoverySaveMethod method)
{
    switch (method) {
    case RecoverySaveMethod::printed:
        return norvi::tr(QStringLiteral("распечатан"), QStringLiteral("printed"));
    case RecoverySaveMethod::written:
        return norvi::tr(QStringLiteral("записан от руки"), QStringLiteral("written down"));
    case RecoverySaveMethod::copied:
        return norvi::tr(QStringLiteral("скопирован"), QStringLiteral("copied"));
    case RecoverySaveMethod::file:
        return norvi::tr(QStringLiteral("сохранён в файл"), QStringLiteral("saved to a file"));
    }
    // Reached only by a value outside the cases above; the switch has no default, so a compiler
    // can warn when a new method is added without a text.
    return QString();
}

// Joins how the key was saved with when, as in "printed · " followed by the date. The method is
// optional and the date then stands alone; with no save date at all, the line is a warning,
// whatever the method says.
QString SecurityViewModel::keyLineOf(const RecoveryInfo &recovery, const QDateTime &now)
{
    if (!recovery.keySavedAt) {
        return norvi::tr(QStringLiteral("Без него вернуть вход будет сложнее"),
                         QStringLiteral("Without it, regaining access is harder"));
    }
    const QString date = NFormat::fullDate(recovery.keySavedAt->toLocalTime(), now);
    return recovery.keyMethod ? saveMethodText(*recovery.keyMethod) + kSeparator + date : date;
}

// The stored time is converted to local time because now is local as well.
QString SecurityViewModel::passkeyUsedText(const PasskeyInfo &passkey, const QDateTime &now)
{
    if (!passkey.lastUsedAt) {
        return norvi::tr(QStringLiteral("ещё не использовался"), QStringLiteral("not used yet"));
    }
    return norvi::tr(QStringLiteral("использован "), QStringLiteral("used ")) +
           NFormat::ago(passkey.lastUsedAt->toLocalTime(), now);
}

// The first matching state wins: this device, then online, then the time it was last seen. A
// current device that is also online therefore reads "this device", and "never seen" is left for
// one with none of the three.
QString SecurityViewModel::deviceStatusText(const DeviceInfo &device, const QDateTime &now)
{
    if (device.current) {
        return norvi::tr(QStringLiteral("это устройство"), QStringLiteral("this device"));
    }
    if (device.online) {
        return norvi::tr(QStringLiteral("на связи"), QStringLiteral("online"));
    }
    if (device.lastSeenAt) {
        return NFormat::ago(device.lastSeenAt->toLocalTime(), now);
    }
    return norvi::tr(QStringLiteral("не появлялось"), QStringLiteral("never seen"));
}

// Builds up to three parts: the current mark, a place and a time. A current session with location
// "Oslo" gives "this session · Oslo · " and how long ago it was seen.
QString SecurityViewModel::sessionDetailText(const WebSessionInfo &session, const QDateTime &now)
{
    QStringList parts;
    if (session.current) {
        parts << norvi::tr(QStringLiteral("этот сеанс"), QStringLiteral("this session"));
    }
    // The address stands in only when the location is missing or empty, so the two are never shown
    // together.
    if (session.location && !session.location->isEmpty()) {
        parts << *session.location;
    } else if (session.ip && !session.ip->isEmpty()) {
        parts << *session.ip;
    }
    // A session without a last-seen time shows its creation date instead, so there is at least one
    // part to join.
    parts << (session.lastSeenAt ? NFormat::ago(session.lastSeenAt->toLocalTime(), now)
                                 : NFormat::fullDate(session.createdAt.toLocalTime(), now));
    return parts.join(kSeparator);
}

// Keeps the order of the list and stops at the third match. If only the second of five contacts is
// not active, the result is the first, third and fourth.
QList<TrustedContact> SecurityViewModel::avatarContacts(const QList<TrustedContact> &mine)
{
    QList<TrustedContact> shown;
    for (const TrustedContact &contact : mine) {
        if (contact.status == ContactStatus::active) {
            shown.append(contact);
            if (shown.size() == 3) {
                break;
            }
        }
    }
    return shown;
}

QString SecurityViewModel::passkeysLine() const
{
    // The count is 0 both for an account without passkeys and before any data has loaded.
    const int n = passkeyCount();
    if (n == 0) {
        return norvi::tr(QStringLiteral("Не добавлены. Ключ доступа добавляется на сайте, в кабинете."),
                         QStringLiteral("None yet. A passkey is added on the website, in your account."));
    }
    return norvi::tr(QStringLiteral("Добавлено: "), QStringLiteral("Added: ")) + QString::number(n);
}

QString SecurityViewModel::keyTitle() const
{
    return keySaved() ? norvi::tr(QStringLiteral("Ключ восстановления сохранён"),
                                  QStringLiteral("Recovery key saved"))
                      : norvi::tr(QStringLiteral("Ключ восстановления не сохранён"),
                                  QStringLiteral("Recovery key not saved"));
}

QString SecurityViewModel::keyLine() const
{
    return data() ? keyLineOf(data()->security.recovery, now()) : QString();
}

QString SecurityViewModel::contactsLine() const
{
    // Until data arrives there is no threshold to show, so the line is empty rather than "0 of 0".
    if (!data()) {
        return QString();
    }
    const RecoveryInfo &recovery = data()->security.recovery;
    // The first arg fills %1 and the second %2: two active contacts with a threshold of three read
    // "2 of 3 needed".
    return norvi::tr(QStringLiteral("%1 из %2 нужных"), QStringLiteral("%1 of %2 needed"))
        .arg(recovery.contactsActive)
        .arg(recovery.threshold);
}

QString SecurityViewModel::devicesLabel() const
{
    // Counts every device in the loaded data, this one included.
    const int n = data() ? int(data()->security.devices.size()) : 0;
    return norvi::tr(QStringLiteral("Устройства · "), QStringLiteral("Devices · ")) + QString::number(n);
}

QString SecurityViewModel::sessionsLabel() const
{
    const int n = data() ? int(data()->security.sessions.size()) : 0;
    return norvi::tr(QStringLiteral("Веб-сессии · "), QStringLiteral("Web sessions · ")) + QString::number(n);
}

void SecurityViewModel::addDevice()
{
    if (SubPages *sub = pages())
        sub->openAddDevice();
}

// Times are read from the page's clock rather than straight from the system, and in local time, as
// the static text methods expect.
QDateTime SecurityViewModel::now() const
{
    return clock().now().toLocalTime();
}

QCoro::Task<SecurityData> SecurityViewModel::fetch()
{
    NorviApi &api = session()->api();
    // Both requests are on their way before either is awaited.
    auto answers = co_await bothCalls(api.security(), api.contacts());
    // The answers come back in the order the calls were passed, which is also the member order of
    // SecurityData.
    co_return SecurityData{std::move(answers.first), std::move(answers.second)};
}

void SecurityViewModel::loaded()
{
    updateRows();
}

// Rebuilds all four lists from the loaded data instead of patching single rows. Without data the
// lists stay empty, and setting them clears the models.
void SecurityViewModel::updateRows()
{
    // One reading of the clock serves every row, so relative times in the same refresh agree with
    // each other.
    const QDateTime at = now();
    QList<QVariantMap> passkeys;
    QList<QVariantMap> avatars;
    QList<QVariantMap> devices;
    QList<QVariantMap> sessions;
    if (data()) {
        for (const PasskeyInfo &passkey : data()->security.passkeys) {
            passkeys.append({{QStringLiteral("key"), passkey.id},
                             {QStringLiteral("name"), passkey.name},
                             {QStringLiteral("usedText"), passkeyUsedText(passkey, at)}});
        }
        for (const TrustedContact &contact : avatarContacts(data()->contacts.mine)) {
            // The display name comes first, then the handle, then "?". An empty display name
            // counts as missing, so "" with handle "ann" shows "ann". The seed is the handle in
            // each case and does not change with the display name.
            QString name = contact.displayName.value_or(QString());
            if (name.isEmpty()) {
                name = contact.handle.value_or(QString());
            }
            avatars.append({{QStringLiteral("key"), contact.id},
                            {QStringLiteral("name"), name.isEmpty() ? QStringLiteral("?") : name},
                            {QStringLiteral("seed"), contact.handle.value_or(QString())}});
        }
        for (const DeviceInfo &device : data()->security.devices) {
            // Every platform but android counts as desktop. The current device is not removable,
            // the same rule removeDeviceAsync checks again before it acts.
            devices.append({{QStringLiteral("key"), device.id},
                            {QStringLiteral("name"), device.name},
                            {QStringLiteral("desktop"), device.platform != DevicePlatform::android},
                            {QStringLiteral("current"), device.current},
                            {QStringLiteral("online"), device.online},
                            {QStringLiteral("status"), deviceStatusText(device, at)},
                            {QStringLiteral("removable"), !device.current}});
        }
        for (const WebSessionInfo &web : data()->security.sessions) {
            sessions.append({{QStringLiteral("key"), web.id},
                             {QStringLiteral("browser"), web.browser},
                             {QStringLiteral("detail"), sessionDetailText(web, at)},
                             {QStringLiteral("current"), web.current}});
        }
    }
    // Only the rows are replaced; the model objects stay the same, as their CONSTANT properties
    // promise.
    m_passkeys->setRows(std::move(passkeys));
    m_avatars->setRows(std::move(avatars));
    m_devices->setRows(std::move(devices));
    m_sessions->setRows(std::move(sessions));
}

// Runs the steps shared by the destructive actions: confirm, verify if a reason is given, send,
// toast, reload. Removal is taken by value so that its texts and its callable live in the
// coroutine for as long as it is suspended.
QCoro::Task<bool> SecurityViewModel::runRemoval(Removal removal)
{
    Prompter *ask = prompter();
    if (!ask || !session()) {
        co_return false;
    }
    // The page can be destroyed during any co_await, and the coroutine goes on afterwards. Each
    // wait is therefore followed by a test of self, which must come before shown() because that
    // call uses the object.
    QPointer<SecurityViewModel> self(this);
    const bool confirmed = co_await ask->confirm(std::move(removal.confirm));
    if (!self || !shown() || !confirmed) {
        co_return false;
    }
    // An empty reason skips verification altogether, so an action that needs it must set one.
    if (!removal.verifyReason.isEmpty()) {
        const bool unlocked = co_await verifyUser(removal.verifyReason);
        if (!self || !shown() || !unlocked) {
            co_return false;
        }
    }
    // The callable is invoked only here, so no request exists until the user has agreed and passed
    // verification.
    const bool ok = co_await attempt(removal.call());
    // Returns ok and not false: when the page went away during a successful request, the caller
    // still gets true, and only the toast and the reload are skipped.
    if (!self || !shown() || !ok) {
        co_return ok;
    }
    if (!removal.doneToast.isEmpty()) {
        toast(removal.doneToast);
    }
    co_await reload();
    co_return true;
}

// Asks for a new name and sends it. The caller sets the title and the initial text; the button
// label, capitalization and validation set here replace whatever the options held.
QCoro::Task<bool> SecurityViewModel::runRename(PromptOptions options,
                                               std::function<QCoro::Task<>(QString)> call)
{
    Prompter *ask = prompter();
    if (!ask || !session()) {
        co_return false;
    }
    QPointer<SecurityViewModel> self(this);
    options.actionLabel = norvi::tr(QStringLiteral("Сохранить"), QStringLiteral("Save"));
    options.capitalization = PromptOptions::Capitalization::sentences;
    // A name of spaces only does not pass, since what is sent is the trimmed text. The same test
    // is repeated on the answer below.
    options.validate = [](const QString &text) { return !text.trimmed().isEmpty(); };
    const std::optional<QString> text = co_await ask->promptText(std::move(options));
    // A missing text means there was no answer from the prompt; it ends the rename like a page
    // that has gone, with nothing sent.
    if (!self || !shown() || !text || text->trimmed().isEmpty()) {
        co_return false;
    }
    // Sent as typed even when it equals the old name: the user asked for this name.
    const bool ok = co_await attempt(call(text->trimmed()));
    // Unlike runRemoval, this needs the object to exist but not to be shown before it reloads. If
    // the object is gone, the result is still returned.
    if (self && ok) {
        co_await reload();
    }
    co_return ok;
}

void SecurityViewModel::renameDevice(const QString &id)
{
    runDetached(renameDeviceAsync(id), lcSecurity, "renaming a device");
}

// The id is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the first suspension.
QCoro::Task<bool> SecurityViewModel::renameDeviceAsync(QString id)
{
    const auto device = data() ? findById(data()->security.devices, id) : std::nullopt;
    if (!device) {
        co_return false;
    }
    // Only the title and the present name are filled in here; runRename adds the rest.
    PromptOptions options;
    options.title = norvi::tr(QStringLiteral("Название устройства"), QStringLiteral("Device name"));
    options.initial = device->name;
    NorviApi *api = &session()->api();
    // Held in a local, never a temporary inside the awaited expression: GCC 12 destroys such
    // temporaries twice, which frees the captured id under the caller's copy.
    std::function<QCoro::Task<>(QString)> call = [api, id](QString name) {
        return api->renameDevice(id, std::move(name));
    };
    const bool ok = co_await runRename(std::move(options), std::move(call));
    co_return ok;
}

void SecurityViewModel::renamePasskey(const QString &id)
{
    runDetached(renamePasskeyAsync(id), lcSecurity, "renaming a passkey");
}

// Follows the same path as renameDeviceAsync, with the record taken from the passkeys and the
// request sent for a passkey.
QCoro::Task<bool> SecurityViewModel::renamePasskeyAsync(QString id)
{
    const auto passkey = data() ? findById(data()->security.passkeys, id) : std::nullopt;
    if (!passkey) {
        co_return false;
    }
    PromptOptions options;
    options.title = norvi::tr(QStringLiteral("Название ключа доступа"), QStringLiteral("Passkey name"));
    options.initial = passkey->name;
    NorviApi *api = &session()->api();
    // Held in a local, never a temporary inside the awaited expression: GCC 12 destroys such
    // temporaries twice, which frees the captured id under the caller's copy.
    std::function<QCoro::Task<>(QString)> call = [api, id](QString name) {
        return api->renamePasskey(id, std::move(name));
    };
    const bool ok = co_await runRename(std::move(options), std::move(call));
    co_return ok;
}

void SecurityViewModel::removeDevice(const QString &id)
{
    runDetached(removeDeviceAsync(id), lcSecurity, "removing a device");
}

// Builds the question, the verification reason and the request for one device; nothing is sent
// until runRemoval gets to the call. An id that is no longer in the loaded data ends here without
// a dialog.
QCoro::Task<bool> SecurityViewModel::removeDeviceAsync(QString id)
{
    const auto device = data() ? findById(data()->security.devices, id) : std::nullopt;
    // This computer leaves the account by signing out, never from this list.
    if (!device || device->current || !session()) {
        co_return false;
    }
    Removal removal;
    removal.confirm.title =
        norvi::tr(QStringLiteral("Удалить устройство?"), QStringLiteral("Remove this device?"));
    removal.confirm.message =
        norvi::tr(QStringLiteral("«%1» выйдет из аккаунта и перестанет получать запросы входа."),
                  QStringLiteral("“%1” will be signed out and will stop receiving sign-in requests."))
            .arg(device->name);
    removal.confirm.confirmLabel = norvi::tr(QStringLiteral("Удалить"), QStringLiteral("Remove"));
    removal.confirm.danger = true;
    removal.verifyReason = norvi::tr(QStringLiteral("Подтвердите удаление устройства"),
                                     QStringLiteral("Confirm device removal"));
    NorviApi *api = &session()->api();
    // The callable holds its own copy of the id, so it can run after the dialogs have closed.
    removal.call = [api, id] { return api->removeDevice(id); };
    const bool ok = co_await runRemoval(std::move(removal));
    // This touches no member, so it also works when the page was destroyed during the request. The
    // message names neither the device nor its id.
    if (ok) {
        qCInfo(lcSecurity) << "a device was removed from the account";
    }
    co_return ok;
}

void SecurityViewModel::removePasskey(const QString &id)
{
    runDetached(removePasskeyAsync(id), lcSecurity, "removing a passkey");
}

// Sets no toast, so after a successful deletion the reloaded list is what shows the result.
QCoro::Task<bool> SecurityViewModel::removePasskeyAsync(QString id)
{
    const auto passkey = data() ? findById(data()->security.passkeys, id) : std::nullopt;
    if (!passkey || !session()) {
        co_return false;
    }
    Removal removal;
    removal.confirm.title =
        norvi::tr(QStringLiteral("Удалить ключ доступа?"), QStringLiteral("Delete this passkey?"));
    removal.confirm.message =
        norvi::tr(QStringLiteral("Ключ «%1» больше нельзя будет использовать для входа."),
                  QStringLiteral("The passkey “%1” can no longer be used to sign in."))
            .arg(passkey->name);
    removal.confirm.confirmLabel = norvi::tr(QStringLiteral("Удалить"), QStringLiteral("Delete"));
    removal.confirm.danger = true;
    removal.verifyReason = norvi::tr(QStringLiteral("Подтвердите удаление ключа доступа"),
                                     QStringLiteral("Confirm passkey deletion"));
    NorviApi *api = &session()->api();
    removal.call = [api, id] { return api->removePasskey(id); };
    const bool ok = co_await runRemoval(std::move(removal));
    co_return ok;
}

void SecurityViewModel::endSession(const QString &id)
{
    runDetached(endSessionAsync(id), lcSecurity, "ending a web session");
}

// Ends one web session by its id. Whether the user must be verified depends on the current flag in
// the loaded data, not on a new request.
QCoro::Task<bool> SecurityViewModel::endSessionAsync(QString id)
{
    const auto web = data() ? findById(data()->security.sessions, id) : std::nullopt;
    if (!web || !session()) {
        co_return false;
    }
    Removal removal;
    removal.confirm.title =
        norvi::tr(QStringLiteral("Завершить сеанс?"), QStringLiteral("End this session?"));
    removal.confirm.message = norvi::tr(QStringLiteral("Браузер «%1» выйдет из аккаунта."),
                                        QStringLiteral("The browser “%1” will be signed out."))
                                  .arg(web->browser);
    removal.confirm.confirmLabel = norvi::tr(QStringLiteral("Завершить"), QStringLiteral("End session"));
    removal.confirm.danger = true;
    // Ending the session one is using takes nothing from anyone else.
    if (!web->current) {
        removal.verifyReason = norvi::tr(QStringLiteral("Подтвердите завершение сеанса"),
                                         QStringLiteral("Confirm ending the session"));
    }
    NorviApi *api = &session()->api();
    removal.call = [api, id] { return api->revokeSession(id); };
    const bool ok = co_await runRemoval(std::move(removal));
    co_return ok;
}

void SecurityViewModel::revokeOthers()
{
    runDetached(revokeOthersAsync(), lcSecurity, "signing out the other devices");
}

// Works on the account as a whole, so it takes no id and only requires that the page has loaded
// its data and has a session.
QCoro::Task<bool> SecurityViewModel::revokeOthersAsync()
{
    if (!data() || !session()) {
        co_return false;
    }
    Removal removal;
    removal.confirm.title = norvi::tr(QStringLiteral("Выйти на всех других устройствах?"),
                                      QStringLiteral("Sign out on all other devices?"));
    removal.confirm.message = norvi::tr(
        QStringLiteral("Все устройства и браузеры, кроме этого, выйдут из аккаунта. Чтобы войти "
                       "снова, понадобится подтверждение."),
        QStringLiteral("Every device and browser except this one will be signed out. You will need a "
                       "confirmation to sign in again."));
    removal.confirm.confirmLabel =
        norvi::tr(QStringLiteral("Выйти везде"), QStringLiteral("Sign out everywhere"));
    removal.confirm.danger = true;
    removal.verifyReason = norvi::tr(QStringLiteral("Подтвердите выход на всех других устройствах"),
                                     QStringLiteral("Confirm signing out on all other devices"));
    NorviApi *api = &session()->api();
    removal.call = [api] { return api->revokeOthers(); };
    // The only action here that sets a toast; runRemoval shows it before the reload begins.
    removal.doneToast = norvi::tr(QStringLiteral("Готово: другие устройства вышли из аккаунта"),
                                  QStringLiteral("Done: other devices were signed out"));
    const bool ok = co_await runRemoval(std::move(removal));
    if (ok) {
        qCInfo(lcSecurity) << "every other device and session was signed out";
    }
    co_return ok;
}

void SecurityViewModel::newRecoveryKey()
{
    runDetached(newRecoveryKeyAsync(), lcSecurity, "issuing a new recovery key");
}

// The rotation does its own asking, so this goes through neither runRemoval nor runRename. When it
// reports true the page is reloaded, which brings the title and date of the key up to date.
QCoro::Task<bool> SecurityViewModel::newRecoveryKeyAsync()
{
    QPointer<SecurityViewModel> self(this);
    const bool kept = co_await startRecoveryKeyRotation();
    // The rotation may outlast the page, so self is tested before reload; the result is returned
    // either way.
    if (self && kept) {
        co_await reload();
    }
    co_return kept;
}

void SecurityViewModel::openContacts()
{
    if (SubPages *sub = pages()) {
        sub->openContacts();
    }
}

} // namespace norvi
