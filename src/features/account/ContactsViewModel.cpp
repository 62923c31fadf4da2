/*
 * Runs the trusted contacts page: the people who can help the user regain access, the people the
 * user helps, and the invitations that create both relations. load() and loaded() bring a
 * ContactsOverview into m_data, from which updateRows() fills the two list models. An invitation
 * goes from inviteAsync() into m_invite, is shown, copied or shared from there, and is dropped by
 * inviteClosedAsync(), which also reloads the lists. Accepting a code happens inside a dialog's
 * check, and removal asks first; both reload afterwards, so the lists follow the service and are
 * not edited locally.
 */
#include "ContactsViewModel.h"

#include "AccountLog.h"
#include "api/ApiException.h"
#include "api/ErrorCode.h"
#include "api/NorviApi.h"
#include "dialogs/Prompter.h"
#include "helpers/ClipboardWiper.h"
#include "l10n/NFormat.h"
#include "l10n/Tr.h"
#include "logic/ErrorText.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

#include <QPointer>

#include <memory>

namespace norvi {

namespace {

// Turns a call that returns a value into a plain Task<>, the form inviteAsync() passes to
// attempt(); the value comes back through the reference. The caller has to keep the optional alive
// until the task ends. If the request throws, the optional stays empty.
QCoro::Task<> makeInvite(NorviApi &api, std::optional<ContactInvite> &answer)
{
    answer = co_await api.inviteContact();
}

// Takes the code by value so that it lives in this coroutine's frame, and hands the result back
// through the reference as makeInvite() does.
QCoro::Task<> acceptCode(NorviApi &api, QString code, std::optional<HelpingContact> &answer)
{
    answer = co_await api.acceptContact(std::move(code));
}

} // namespace

ContactsViewModel::ContactsViewModel(QObject *parent)
    : PageViewModel(parent)
    , m_mine(new RecordListModel({"key", "active", "label", "handleLine", "avatarName", "seed"}, this))
    , m_helping(new RecordListModel({"key", "name", "seed", "sinceLine"}, this))
{
    // Both the rows and the invitation's texts are translated when they are built or read, so a
    // change of settings has to refresh the two together.
    connect(&AppSettings::instance(), &AppSettings::changed, this, [this] {
        updateRows();
        Q_EMIT inviteChanged();
    });
}

// Codes are often pasted with stray spaces or typed in lower case: " ab12 cd" becomes "AB12CD".
// White space is dropped anywhere in the text, not just at the ends; other characters such as
// hyphens stay.
QString ContactsViewModel::normalizedCode(const QString &typed)
{
    QString code;
    code.reserve(typed.size());
    for (const QChar c : typed) {
        if (!c.isSpace()) {
            code.append(c);
        }
    }
    return code.toUpper();
}

// Falls from the display name to the handle and then to a generic word, so the removal question
// has something to call the contact. A missing value and an empty string count the same; passing
// either test proves that the optional is set, which makes the dereference valid.
QString ContactsViewModel::nameOf(const TrustedContact &contact)
{
    if (!contact.displayName.value_or(QString()).isEmpty()) {
        return *contact.displayName;
    }
    if (!contact.handle.value_or(QString()).isEmpty()) {
        return *contact.handle;
    }
    return norvi::tr(QStringLiteral("Контакт"), QStringLiteral("Contact"));
}

// Keeps the part of the formatted date before its first comma, so a text of the form "A, B" gives
// "A". A text without a comma makes indexOf() return -1 and is kept whole.
QString ContactsViewModel::dayOf(const QDateTime &t, const Clock &clock)
{
    const QString full = NFormat::fullDate(t.toLocalTime(), clock);
    const qsizetype comma = full.indexOf(QLatin1Char(','));
    return comma < 0 ? full : full.left(comma);
}

QString ContactsViewModel::notice() const
{
    // Before the first load there is no threshold to name, and the text is built with 0.
    return norvi::tr(QStringLiteral(
                         "Любые %1 из ваших контактов вместе помогут вернуть вход. После их подтверждения "
                         "начнётся ожидание 24 часа, и вы сможете отменить восстановление."),
                     QStringLiteral("Any %1 of your contacts together can help you regain access. After they "
                                    "confirm, a 24-hour wait begins, and you can cancel the recovery."))
        .arg(m_data ? m_data->threshold : 0);
}

QString ContactsViewModel::mineLabel() const
{
    return norvi::tr(QStringLiteral("Мои контакты · %1 из %2"), QStringLiteral("My contacts · %1 of %2"))
        .arg(count())
        .arg(max());
}

QString ContactsViewModel::limitText() const
{
    return atLimit() ? norvi::tr(QStringLiteral("Достигнут предел: %1"), QStringLiteral("Limit reached: %1"))
                           .arg(max())
                     : QString();
}

QString ContactsViewModel::inviteExplanation() const
{
    // With no invitation at hand the text is empty, which is also how it reads after
    // inviteClosedAsync().
    if (!m_invite) {
        return QString();
    }
    return norvi::tr(
               QStringLiteral("Отправьте код или ссылку человеку, которому доверяете. Приглашение действует "
                              "до %1."),
               QStringLiteral(
                   "Send the code or link to someone you trust. The invitation is valid until %1."))
        .arg(NFormat::fullDate(m_invite->expiresAt.toLocalTime(), clock()));
}

QString ContactsViewModel::shareText() const
{
    if (!m_invite) {
        return QString();
    }
    // arg() is applied to the translated sentence alone and the link is appended afterwards, so a
    // percent sequence inside the link cannot be taken for a placeholder.
    return norvi::tr(
               QStringLiteral("Я прошу вас стать моим доверенным контактом в Norvi ID. Код приглашения: %1"),
               QStringLiteral("I am asking you to be my trusted contact in Norvi ID. Invitation code: %1"))
               .arg(m_invite->code) +
           QLatin1Char('\n') + m_invite->link;
}

QCoro::Task<QVariant> ContactsViewModel::load()
{
    co_return QVariant::fromValue(co_await session()->api().contacts());
}

void ContactsViewModel::loaded()
{
    // Without data in the loader the previous overview stays, and the rows are rebuilt from it.
    if (loader()->hasData()) {
        m_data = loader()->data().value<ContactsOverview>();
    }
    updateRows();
}

// Rebuilds both lists from m_data and replaces them whole; before the first load both are empty.
// The map keys must match the roles given to the two models in the constructor.
void ContactsViewModel::updateRows()
{
    QList<QVariantMap> mine;
    QList<QVariantMap> helping;
    if (m_data) {
        for (const TrustedContact &contact : m_data->mine) {
            // Any status other than active is shown as an invitation still waiting, with fixed
            // texts in place of the name and the handle.
            const bool active = contact.status == ContactStatus::active;
            const QString handle = contact.handle.value_or(QString());
            const QString displayName = contact.displayName.value_or(QString());
            // The avatar needs some text: a contact "Anna" with handle "ann" gives "Anna", one
            // with the handle alone gives "ann", and a pending one with neither gives "?".
            QString avatarName = !displayName.isEmpty() ? displayName : handle;
            if (avatarName.isEmpty()) {
                avatarName = QStringLiteral("?");
            }
            mine.append(
                {{QStringLiteral("key"), contact.id},
                 {QStringLiteral("active"), active},
                 {QStringLiteral("label"), active ? (!displayName.isEmpty() ? displayName : handle)
                                                  : norvi::tr(QStringLiteral("Приглашение отправлено"),
                                                              QStringLiteral("Invitation sent"))},
                 {QStringLiteral("handleLine"),
                  active ? QStringLiteral("@") + handle
                         : norvi::tr(QStringLiteral("ждёт ответа"), QStringLiteral("waiting for a reply"))},
                 {QStringLiteral("avatarName"), avatarName},
                 {QStringLiteral("seed"), handle}});
        }
        for (const HelpingContact &contact : m_data->helping) {
            helping.append(
                {{QStringLiteral("key"), contact.id},
                 {QStringLiteral("name"), contact.displayName},
                 {QStringLiteral("seed"), contact.handle},
                 {QStringLiteral("sinceLine"), QStringLiteral("@") + contact.handle + QStringLiteral(" · ") +
                                                   norvi::tr(QStringLiteral("с"), QStringLiteral("since")) +
                                                   QLatin1Char(' ') + dayOf(contact.since, clock())}});
        }
    }
    m_mine->setRows(std::move(mine));
    m_helping->setRows(std::move(helping));
}

void ContactsViewModel::setInviting(bool inviting)
{
    if (m_inviting != inviting) {
        m_inviting = inviting;
        Q_EMIT invitingChanged();
    }
}

// Starts the coroutine and drops its result; the page learns of success through inviteReady.
void ContactsViewModel::inviteContact()
{
    QCoro::connect(inviteAsync(), this, [](bool) {});
}

// Asks the service for a new invitation and keeps it in m_invite. It refuses while another request
// is out, before the contacts are loaded, at the limit, without a session or when the page is not
// shown.
QCoro::Task<bool> ContactsViewModel::inviteAsync()
{
    QPointer<IdSession> session = this->session();
    if (m_inviting || !m_data || atLimit() || !session || !shown()) {
        co_return false;
    }
    QPointer<ContactsViewModel> self(this);
    // Set before the request goes out, so a second press during the wait stops at the check above.
    setInviting(true);
    std::optional<ContactInvite> answer;
    const bool ok = co_await attempt(makeInvite(session->api(), answer));
    if (!self || !shown()) {
        co_return ok;
    }
    setInviting(false);
    // A call that succeeded without filling the answer counts as a failure, because there would be
    // no code to show.
    if (!ok || !answer) {
        co_return false;
    }
    qCInfo(lcAccount) << "a trusted contact was invited";
    // Stored before either signal, and inviteChanged goes first, so whoever reacts to inviteReady
    // finds the code, the link and the texts already in place.
    m_invite = std::move(answer);
    Q_EMIT inviteChanged();
    Q_EMIT inviteReady();
    co_return true;
}

void ContactsViewModel::inviteClosed()
{
    QCoro::connect(inviteClosedAsync(), this, [] {});
}

// Forgets the invitation first, which empties its texts at once, and then reloads. inviteAsync()
// does not reload by itself, so this is where the new pending contact gets into the list.
QCoro::Task<> ContactsViewModel::inviteClosedAsync()
{
    m_invite.reset();
    Q_EMIT inviteChanged();
    co_await reload();
}

void ContactsViewModel::copyCode()
{
    if (m_invite) {
        // The toast below spells out the 5 minutes as text; a change of InvitationTime has to be
        // carried over there and in copyLink().
        actions().copySecret(m_invite->code, ClipboardWiper::InvitationTime);
        toast(norvi::tr(QStringLiteral("Код скопирован. Через 5 минут он будет удалён из буфера обмена."),
                        QStringLiteral("Code copied. It leaves the clipboard in 5 minutes.")));
    }
}

void ContactsViewModel::copyLink()
{
    if (m_invite) {
        actions().copySecret(m_invite->link, ClipboardWiper::InvitationTime);
        toast(
            norvi::tr(QStringLiteral("Ссылка скопирована. Через 5 минут она будет удалена из буфера обмена."),
                      QStringLiteral("Link copied. It leaves the clipboard in 5 minutes.")));
    }
}

// Offers the whole message, code and link together, to the system; the fallback copies the link
// alone and tells the user through copyLink()'s toast.
void ContactsViewModel::share()
{
    if (!m_invite) {
        return;
    }
    // Where the system has no share sheet (or it would not open), the link goes to the clipboard.
    if (!actions().share(shareText())) {
        qCInfo(lcAccount) << "the invitation could not be shared; the link is copied instead";
        copyLink();
    }
}

void ContactsViewModel::accept()
{
    QCoro::connect(acceptAsync(), this, [](bool) {});
}

// The request is made by the dialog's check, not after the dialog. Whether the invitation was
// accepted is therefore read from the shared optional and not from what promptText() returns.
QCoro::Task<bool> ContactsViewModel::acceptAsync()
{
    Prompter *ask = prompter();
    if (!ask) {
        co_return false;
    }
    QPointer<ContactsViewModel> self(this);
    // Filled by the check once the service took the code; the dialog may have been closed while
    // the answer was on its way, and the page still shows the new relation then.
    auto accepted = std::make_shared<std::optional<HelpingContact>>();
    PromptOptions options;
    options.title = norvi::tr(QStringLiteral("Принять приглашение"), QStringLiteral("Accept an invitation"));
    options.actionLabel = norvi::tr(QStringLiteral("Принять"), QStringLiteral("Accept"));
    options.message = norvi::tr(QStringLiteral("Введите код, который прислал вам знакомый."),
                                QStringLiteral("Enter the code your friend sent you."));
    options.hint = norvi::tr(QStringLiteral("Код приглашения"), QStringLiteral("Invitation code"));
    options.capitalization = PromptOptions::Capitalization::characters;
    // A length test on the trimmed text: "ab1" is held back, "ab12" goes on to the service, which
    // decides whether the code is valid. Inner spaces count here, although normalizedCode()
    // removes them later.
    options.validate = [](const QString &text) { return text.trimmed().size() >= 4; };
    // A refused code stays in the dialog with the reason under it, so it can be corrected.
    options.check = [self, accepted](QString typed) -> QCoro::Task<QString> {
        // The check runs while the dialog is open, when the page may already be gone, so the
        // session is reached through the guarded pointer.
        QPointer<IdSession> session = self ? self->session() : nullptr;
        if (!session) {
            co_return errorTextForCode(QString(ErrorCode::internal));
        }
        std::optional<HelpingContact> answer;
        std::exception_ptr failure;
        try {
            QCoro::Task<> call = acceptCode(session->api(), normalizedCode(typed), answer);
            co_await std::move(call);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The log gets the service's error code, or "other" for a failure that is no API
            // error. The code the user typed is not written to it.
            const std::optional<ApiException> error = apiErrorOf(failure);
            qCInfo(lcAccount).noquote()
                << "an invitation code was refused:" << (error ? error->code() : QStringLiteral("other"));
            co_return errorText(failure);
        }
        *accepted = answer ? std::move(answer) : std::optional<HelpingContact>(HelpingContact{});
        // There is no reason to show, since the service took the code.
        co_return QString();
    };
    co_await ask->promptText(std::move(options));
    // An empty optional means that no code was accepted, for instance because the dialog was
    // cancelled or the attempts were refused.
    if (!self || !shown() || !*accepted) {
        co_return false;
    }
    qCInfo(lcAccount) << "an invitation was accepted";
    toast(norvi::tr(QStringLiteral("Теперь вы помогаете: %1"), QStringLiteral("You are now helping %1"))
              .arg((*accepted)->displayName));
    co_await reload();
    co_return true;
}

void ContactsViewModel::remove(const QString &id)
{
    QCoro::connect(removeAsync(id), this, [](bool) {});
}

// Works for both lists: it finds out which one the id belongs to, asks with the matching wording
// and then sends the same removal request. The id is taken by value because it is used again after
// the dialog's await.
QCoro::Task<bool> ContactsViewModel::removeAsync(QString id)
{
    Prompter *ask = prompter();
    if (!m_data || !ask) {
        co_return false;
    }
    // Has three states: empty while the id is not found, true for a contact of the user's own,
    // false for someone the user helps.
    std::optional<bool> mine;
    QString name;
    for (const TrustedContact &contact : m_data->mine) {
        if (contact.id == id) {
            mine = true;
            name = nameOf(contact);
        }
    }
    for (const HelpingContact &contact : m_data->helping) {
        // An id found among the user's own contacts is not looked for here, so the first list wins
        // if both hold it.
        if (!mine && contact.id == id) {
            mine = false;
            name = contact.displayName;
        }
    }
    // The id is in neither list, for example because a reload dropped the row; nothing is asked or
    // sent.
    if (!mine) {
        co_return false;
    }
    QPointer<ContactsViewModel> self(this);
    ConfirmOptions options;
    // The two directions lose different things: in the first the user gives up a helper, in the
    // second the user stops being one.
    if (*mine) {
        options.title = norvi::tr(QStringLiteral("Удалить контакт?"), QStringLiteral("Remove this contact?"));
        options.message = norvi::tr(QStringLiteral("%1 больше не сможет помогать вам вернуть вход."),
                                    QStringLiteral("%1 will no longer be able to help you regain access."))
                              .arg(name);
    } else {
        options.title = norvi::tr(QStringLiteral("Перестать помогать?"), QStringLiteral("Stop helping?"));
        options.message = norvi::tr(QStringLiteral("Вы больше не сможете помогать человеку %1 вернуть вход."),
                                    QStringLiteral("You will no longer be able to help %1 regain access."))
                              .arg(name);
    }
    options.confirmLabel = norvi::tr(QStringLiteral("Удалить"), QStringLiteral("Remove"));
    options.danger = true;
    const bool confirmed = co_await ask->confirm(std::move(options));
    QPointer<IdSession> session = this->session();
    if (!self || !shown() || !confirmed || !session) {
        co_return false;
    }
    const bool ok = co_await attempt(session->api().removeContact(id));
    // The page may have gone during the request. The removal has then still taken place and the
    // result says so, but nothing is reloaded.
    if (self && ok) {
        qCInfo(lcAccount) << "a trusted-contact relation was removed";
        co_await reload();
    }
    co_return ok;
}

} // namespace norvi
