/*
 * Holds the fields of an account edit, sends them to the service and carries the accepted answer
 * into the session and the app settings. reset() copies the account into the fields and keeps it
 * as m_before, against which ProfileUpdate::of() later tells a cleared e-mail from one that never
 * existed. saveAsync() keeps m_busy set while the service answers, and detach() may come in
 * between; the model must then live on until finished() is true for the answer to be applied.
 */
#include "ProfileEditorModel.h"

#include "AccountLog.h"
#include "api/NorviApi.h"
#include "helpers/FeatureHelpers.h"
#include "system/AppSettings.h"

namespace norvi {

namespace {

// attempt() gives saveAsync() only success or failure, so the service's answer leaves through the
// reference, whose target lives in the waiting coroutine's frame. The update is taken by value, so
// this coroutine owns its copy.
QCoro::Task<> sendUpdate(NorviApi &api, ProfileUpdate update, std::optional<Me> &answer)
{
    answer = co_await api.updateProfile(update.displayName, update.email, update.locale, update.clearEmail);
}

} // namespace

ProfileUpdate ProfileUpdate::of(const QString &name, const QString &email, const QString &locale,
                                const Me &before)
{
    ProfileUpdate update;
    update.displayName = name.trimmed();
    update.locale = locale;
    const QString typed = email.trimmed();
    if (!typed.isEmpty()) {
        // An account with an e-mail whose field now holds only spaces gets clearEmail; with no
        // e-mail before, both members stay unset.
        update.email = typed;
    } else if (!before.email.value_or(QString()).isEmpty()) {
        update.clearEmail = true;
    }
    return update;
}

ProfileEditorModel::ProfileEditorModel(QObject *parent)
    : QObject(parent)
    , m_presence(new QObject)
{}

ProfileEditorModel::~ProfileEditorModel()
{
    delete m_presence;
}

void ProfileEditorModel::setSession(IdSession *session)
{
    if (m_session != session) {
        m_session = session;
        Q_EMIT sessionChanged();
    }
}

void ProfileEditorModel::setDialogHost(DialogHost *host)
{
    if (m_dialogHost != host) {
        m_dialogHost = host;
        Q_EMIT dialogHostChanged();
    }
}

void ProfileEditorModel::setName(const QString &name)
{
    if (m_name != name) {
        m_name = name;
        Q_EMIT inputChanged();
        // canSave depends on the trimmed name and is notified by busyChanged, so bindings to it
        // follow the typing only through this signal.
        Q_EMIT busyChanged();
    }
}

void ProfileEditorModel::setEmail(const QString &email)
{
    if (m_email != email) {
        m_email = email;
        Q_EMIT inputChanged();
    }
}

void ProfileEditorModel::setLocale(const QString &locale)
{
    // Any other language is dropped without a signal and the field stays as it was.
    if (m_locale != locale && (locale == QLatin1String("ru") || locale == QLatin1String("en"))) {
        m_locale = locale;
        Q_EMIT inputChanged();
    }
}

void ProfileEditorModel::reset()
{
    m_before = m_session ? m_session->me() : std::nullopt;
    const Me me = m_before.value_or(Me{});
    m_name = me.displayName;
    m_email = me.email.value_or(QString());
    // An account language other than "en" is edited as "ru", so "de" would be saved as "ru".
    m_locale = me.locale == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("ru");
    Q_EMIT inputChanged();
    Q_EMIT busyChanged();
}

Prompter *ProfileEditorModel::prompter() const
{
    if (m_prompter) {
        return m_prompter;
    }
    return m_dialogHost ? m_dialogHost->prompter() : nullptr;
}

AppSettings &ProfileEditorModel::settings() const
{
    return m_settings ? *m_settings : AppSettings::instance();
}

void ProfileEditorModel::setBusy(bool busy)
{
    if (m_busy != busy) {
        m_busy = busy;
        Q_EMIT busyChanged();
    }
}

void ProfileEditorModel::detach()
{
    if (m_presence) {
        delete m_presence;
        Q_EMIT finishedChanged();
    }
}

void ProfileEditorModel::save()
{
    QCoro::connect(saveAsync(), this, [](bool) {});
}

QCoro::Task<bool> ProfileEditorModel::saveAsync()
{
    QPointer<IdSession> session = m_session;
    if (!canSave() || !session || !m_presence) {
        co_return false;
    }
    // The model can be destroyed during the wait, so no member may be touched after it until this
    // pointer has been checked.
    QPointer<ProfileEditorModel> self(this);
    const ProfileUpdate update = ProfileUpdate::of(m_name, m_email, m_locale, m_before.value_or(Me{}));
    setBusy(true);
    std::optional<Me> answer;
    const bool ok =
        co_await attempt(m_presence.data(), prompter(), sendUpdate(session->api(), update, answer));
    if (!self) {
        co_return ok;
    }
    setBusy(false);
    // The dialog may be gone by now; what the service took is shown all the same.
    const bool shown = !m_presence.isNull();
    if (!ok || !answer || !session) {
        if (!shown) {
            // detach() signalled while m_busy was still set, when finished() was false; this
            // second signal is the one on which it holds.
            Q_EMIT finishedChanged();
        }
        co_return false;
    }
    qCInfo(lcAccount) << (shown ? "the profile was saved" : "the profile was saved after its dialog closed");
    session->replaceMe(*answer);
    // Setting the same language again would redraw nothing; the setter only saves a change.
    if (answer->locale != settings().locale()) {
        settings().setLocale(answer->locale);
    }
    Q_EMIT saved();
    if (!shown) {
        Q_EMIT finishedChanged();
    }
    co_return true;
}

} // namespace norvi
