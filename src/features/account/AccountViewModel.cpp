/*
 * Loads the signed-in account with its connected apps, turns the apps into translated rows, and
 * runs the steps of disconnecting an app, signing out and deleting the account. load() packs both
 * answers into one AccountData, loaded() unpacks it into m_data, and the getters and updateApps()
 * read from there. The destructive actions are coroutines that ask first and act afterwards; as
 * the page may be closed or destroyed while they are suspended, they keep a QPointer to it and
 * test that before going on. m_exit stops a sign-out or a deletion from starting while one is
 * already under way.
 */
#include "AccountViewModel.h"

#include "AccountLog.h"
#include "Version.h"
#include "api/NorviApi.h"
#include "async/BothCalls.h"
#include "async/Detached.h"
#include "dialogs/Prompter.h"
#include "helpers/FeatureHelpers.h"
#include "helpers/IdSessionSource.h"
#include "helpers/SignOutConfirm.h"
#include "l10n/NFormat.h"
#include "l10n/Tr.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

#include <QMetaEnum>
#include <QQmlEngine>

namespace norvi {

namespace {

// The project's site; the support page sits under the language's folder.
constexpr char kSite[] = "https://norvi.com";

// The enumerator's C++ name is the key handed to QML, so renaming an enumerator changes what QML
// receives. A value without an enumerator makes valueToKey() return null, which becomes an empty
// string.
QString productKey(ProductId id)
{
    return QString::fromLatin1(QMetaEnum::fromType<ProductId>().valueToKey(int(id)));
}

} // namespace

AccountViewModel::AccountViewModel(QObject *parent)
    : PageViewModel(parent)
    , m_apps(new RecordListModel({"key", "name", "product", "usedLine"}, this))
{
    // The rows hold translated text in usedLine, so a change of settings, such as the language,
    // has to rebuild them.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &AccountViewModel::updateApps);
}

QUrl AccountViewModel::supportUrl(bool english)
{
    return QUrl(QString::fromLatin1(kSite) + (english ? QStringLiteral("/en") : QStringLiteral("/ru")) +
                QStringLiteral("/support/"));
}

// Checked twice during a deletion: by the dialog while typing and again on the text it returns.
// For the handle "anna", " @Anna " is trimmed, loses its "@" and matches in lower case, while
// "@@anna" keeps one "@" and is refused. An empty handle matches nothing, so an empty field cannot
// confirm a deletion.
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

// Two kinds of absence end in the same empty string: nothing loaded yet, and an account without an
// address.
QString AccountViewModel::email() const
{
    return m_data ? m_data->me.email.value_or(QString()) : QString();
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
    // loaded() takes the value out of the QVariant with value<AccountData>(), so the type wrapped
    // here and the one asked for there must stay the same.
    co_return QVariant::fromValue(data);
}

void AccountViewModel::loaded()
{
    // Without data in the loader m_data keeps its earlier value, and the rows below are rebuilt
    // from that.
    if (loader()->hasData()) {
        m_data = loader()->data().value<AccountData>();
        // The session may hold no account at all (its own fetch failed at start): the profile
        // editor and the recovery key's page read it from there.
        if (IdSession *session = this->session(); session && session->status() == SessionStatus::signedIn) {
            session->replaceMe(m_data->me);
        }
    }
    updateApps();
}

// Replaces the whole list on every call, with an empty one before the first load. The map keys
// must match the roles given to RecordListModel in the constructor.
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

void AccountViewModel::openSecurity()
{
    // There may be no SubPages to open anything on; the call then does nothing.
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
    // Starts the coroutine and drops its result; callers that need the outcome await
    // disconnectAsync() themselves.
    QCoro::connect(disconnectAsync(clientId), this, [](bool) {});
}

// Takes the id by value because the coroutine outlives the call from disconnectApp(): a reference
// could dangle after the first suspension, while the copy lives in the coroutine frame.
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
    // An id that is not in the loaded list leaves the name empty, and so does an app without a
    // name; both end here, before any question is asked.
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
    // The order matters: shown() and session() are member calls, so self has to be tested first.
    // The dialog may have stayed open long enough for the page to close or the session to go.
    if (!self || !shown() || !confirmed || !session()) {
        co_return false;
    }
    const bool ok = co_await attempt(session()->api().disconnectApp(clientId));
    // The request was another suspension, so self is tested again. The row is not removed by hand;
    // the reload brings the list as the service now has it.
    if (self && ok) {
        qCInfo(lcAccount) << "an app was disconnected";
        co_await reload();
    }
    co_return ok;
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

// Looks up the account's other devices first, because the wording of the question depends on them,
// and changes nothing until the user has confirmed. A false result covers a refusal, a closed page
// and a failed sign-out alike.
QCoro::Task<bool> AccountViewModel::signOutAsync()
{
    Prompter *ask = prompter();
    if (!ask || m_exit != Exit::None) {
        co_return false;
    }
    QPointer<AccountViewModel> self(this);
    QPointer<IdSession> asked = this->session();
    if (!asked) {
        co_return false;
    }
    // On the account's only device the question says what signing out costs.
    const OtherDevices others = co_await otherDevicesOf(asked->api());
    ask = prompter();
    if (!self || !shown() || !ask) {
        co_return false;
    }
    ConfirmOptions options = signOutConfirm(others);
    const bool confirmed = co_await ask->confirm(std::move(options));
    QPointer<IdSession> session = this->session();
    if (!self || !shown() || !confirmed || !session) {
        co_return false;
    }
    // From here until the end exit() reads SigningOut, which makes a further signOutAsync() or
    // deleteAccountAsync() return at its first check.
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

// Three gates stand before the request: a confirmation, the handle typed by hand, and an unlock of
// the session. Failing any of them returns false with nothing deleted and m_exit still None.
QCoro::Task<bool> AccountViewModel::deleteAccountAsync()
{
    Prompter *ask = prompter();
    // Copied once at the start, so the prompt's text, its hint and both checks compare against the
    // same handle even if a reload replaces m_data in between.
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

    // Fetched again, since the prompter used for the first dialog may be gone by the time that
    // dialog has closed.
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
    // Captures the handle by value and calls a static function, so the check does not touch the
    // page while the dialog is open.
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
    // Lives in the coroutine frame, so the address passed to unlockFor() stays valid for the whole
    // await.
    IdSessionSource source(session);
    const bool unlocked = co_await unlockFor(&source, prompter(),
                                             norvi::tr(QStringLiteral("Подтвердите удаление аккаунта"),
                                                       QStringLiteral("Confirm account deletion")));
    // The session is a QPointer and turns null if the session was destroyed during the unlock, so
    // it is tested once more before it is used.
    if (!self || !shown() || !unlocked || !session) {
        co_return false;
    }

    setExit(Exit::Deleting);
    qCInfo(lcAccount) << "deleting the account";
    // The session signs out the moment the service has deleted the account, whether or not the
    // page is still there to see it.
    const bool ok = co_await attempt(session->deleteAccount());
    // Runs after a failure too, so that the page accepts another attempt.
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

// Makes a new editor on every call, with the page as its parent, so an editor that never finishes
// is still destroyed with the page.
ProfileEditorModel *AccountViewModel::openEditor()
{
    auto *editor = new ProfileEditorModel(this);
    // Keeps the QML engine's garbage collector from deleting the editor; its lifetime is decided
    // by the page and by the deleteLater() below.
    QQmlEngine::setObjectOwnership(editor, QQmlEngine::CppOwnership);
    editor->setSession(session());
    editor->setDialogHost(dialogHost());
    if (Prompter *ask = prompter()) {
        editor->setPrompter(ask);
    }
    // Called once the session, the dialog host and the prompter are in place.
    editor->reset();
    connect(editor, &ProfileEditorModel::saved, this, [this] {
        // The page shows the account as the service has it now.
        if (shown()) {
            runDetached(reload(), lcAccount, "reloading the account after a save");
        }
    });
    connect(editor, &ProfileEditorModel::finishedChanged, editor, [editor] {
        if (editor->finished()) {
            // The handler runs inside a signal of the editor itself, so the deletion has to wait
            // for the event loop; a direct delete would destroy the object while it is still
            // emitting.
            editor->deleteLater();
        }
    });
    return editor;
}

} // namespace norvi
