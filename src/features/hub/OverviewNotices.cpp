/*
 * Builds the notice rows shown on the overview from two sources in the session: its count of
 * sign-in bursts and its clock skew. setSession() moves the change connections to the new session,
 * and every change, including one in the settings, leads to update(), which replaces all rows. The
 * two static helpers only produce texts.
 */
#include "OverviewNotices.h"

#include "l10n/Plural.h"
#include "l10n/Tr.h"
#include "state/IdSession.h"
#include "state/SigninBursts.h"
#include "system/AppSettings.h"
#include "time/ClockSkew.h"

namespace norvi {

OverviewNotices::OverviewNotices(QObject *parent)
    : QObject(parent)
    , m_rows(new RecordListModel({"key", "tone", "icon", "title", "message", "action"}, this))
{
    // Rows hold finished text, so a settings change rebuilds them. This connection is kept out of
    // m_links because it must outlast a change of session.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &OverviewNotices::update);
}

void OverviewNotices::setSession(IdSession *session)
{
    if (m_session == session)
        return;
    // The old session may live on, and without this its changes would keep triggering updates
    // here.
    for (const QMetaObject::Connection &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    m_session = session;
    if (m_session) {
        m_links << connect(&m_session->bursts(), &SigninBursts::changed, this, &OverviewNotices::update);
        // A session may have no clock skew object; it then gets no connection, and update() checks
        // for null again.
        if (ClockSkew *skew = m_session->clockSkew())
            m_links << connect(skew, &ClockSkew::changed, this, &OverviewNotices::update);
    }
    // Runs for a null session as well, which empties the list.
    update();
}

QString OverviewNotices::floodTitleOf(int requests)
{
    // Russian needs its own form for 2 to 4 ("раза"), while the forms for 1 and 5 happen to be the
    // same word, so the repeated entry is intended.
    const QString times =
        counted(requests, {QStringLiteral("раз"), QStringLiteral("раза"), QStringLiteral("раз"),
                           QStringLiteral("time"), QStringLiteral("times")});
    return norvi::tr(QStringLiteral("Кто-то пытался войти в ваш аккаунт %1"),
                     QStringLiteral("Someone tried to sign in to your account %1"))
        .arg(times);
}

// The direction comes only from fast, so minutes is expected as a plain amount without a sign: 5
// and true give a clock that is 5 minutes fast.
QString OverviewNotices::clockTextOf(int minutes, bool fast)
{
    // The Russian forms are in the accusative, as the preposition before %1 requires ("на
    // минуту"), so they cannot be reused as a standalone count.
    const QString span =
        counted(minutes, {QStringLiteral("минуту"), QStringLiteral("минуты"), QStringLiteral("минут"),
                          QStringLiteral("minute"), QStringLiteral("minutes")});
    // Both endings begin with a space because they are appended directly after the first
    // sentence's full stop.
    const QString ruRest =
        QStringLiteral(" Запросы на вход здесь всё равно показывают верное время, но другие "
                       "программы могут работать с ошибками.");
    const QString enRest =
        QStringLiteral(" Sign-in requests still show the right time here, but other programs may fail.");
    if (fast)
        return norvi::tr(QStringLiteral("Часы компьютера спешат на %1.").arg(span) + ruRest,
                         QStringLiteral("Your computer's clock is %1 fast.").arg(span) + enRest);
    return norvi::tr(QStringLiteral("Часы компьютера отстают на %1.").arg(span) + ruRest,
                     QStringLiteral("Your computer's clock is %1 slow.").arg(span) + enRest);
}

// Gives zero, one or two rows, with the flood row always ahead of the clock row. Both fill the
// same six roles, leaving a text empty where it does not apply.
void OverviewNotices::update()
{
    QList<QVariantMap> rows;
    if (m_session) {
        // A count of zero means there is nothing to report, so no row is added.
        if (const int requests = m_session->bursts().noticeCount(); requests > 0) {
            rows.append(
                {{"key", QStringLiteral("flood")},
                 {"tone", QStringLiteral("danger")},
                 {"icon", QStringLiteral("warning_amber_rounded")},
                 {"title", floodTitleOf(requests)},
                 {"message", norvi::tr(QStringLiteral("Когда и откуда были попытки, видно в истории."),
                                       QStringLiteral("The history shows when and where they came from."))},
                 {"action", norvi::tr(QStringLiteral("История"), QStringLiteral("History"))}});
        }
        // The object existing is not enough: it also decides, through shown(), whether the notice
        // is due.
        if (const ClockSkew *skew = m_session->clockSkew(); skew && skew->shown()) {
            rows.append({{"key", QStringLiteral("clock")},
                         {"tone", QStringLiteral("warning")},
                         {"icon", QStringLiteral("schedule_rounded")},
                         {"title", QString()},
                         {"message", clockTextOf(skew->minutes(), skew->fast())},
                         {"action", QString()}});
        }
    }
    m_rows->setRows(std::move(rows));
}

} // namespace norvi
