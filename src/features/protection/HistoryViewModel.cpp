/*
 * Loads account events page by page and turns them into display rows. start() needs a session; it
 * creates the presence object, remembers the session's revision and asks for the first page. The
 * first load, a moved revision, retry() and "Show more" all go through loadPage(), which on
 * success updates the events and the next cursor, rebuilds the rows and signals the phase. An
 * answer counts only if the presence object, deleted by detach(), still exists and the generation
 * number, raised by each reload, has not changed.
 */
#include "HistoryViewModel.h"

#include "EventInfo.h"
#include "ProtectionLog.h"
#include "api/NorviApi.h"
#include "l10n/NFormat.h"
#include "l10n/Tr.h"
#include "logic/ErrorText.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

namespace norvi {

HistoryViewModel::HistoryViewModel(QObject *parent)
    : QObject(parent)
    , m_items(new RecordListModel({"key", "icon", "heading", "detail", "suspicious"}, this))
{
    // Rows hold finished strings, so a settings change has to build them again; phaseChanged also
    // makes errorText be read anew.
    connect(&AppSettings::instance(), &AppSettings::changed, this, [this] {
        updateRows();
        Q_EMIT phaseChanged();
    });
}

HistoryViewModel::~HistoryViewModel()
{
    // Deleted here rather than left to ~QObject, which destroys children only after this class's
    // own members are gone.
    delete m_presence;
}

QString HistoryViewModel::detailOf(const ActivityEvent &event, const QDateTime &now)
{
    QStringList parts;
    if (event.actor && !event.actor->isEmpty()) {
        parts << *event.actor;
    }
    // The IP stands in only when there is no location: actor "Admin" with an empty location and a
    // known IP gives actor, IP and date, while an event with none of the three gives the date
    // alone.
    if (event.location && !event.location->isEmpty()) {
        parts << *event.location;
    } else if (event.ip && !event.ip->isEmpty()) {
        parts << *event.ip;
    }
    parts << NFormat::fullDate(event.at.toLocalTime(), now);
    return parts.join(QStringLiteral(" · "));
}

void HistoryViewModel::setSession(IdSession *session)
{
    if (m_session == session) {
        return;
    }
    if (m_started) {
        qCWarning(lcProtection) << "the session of a history that is on screen cannot change";
        return;
    }
    m_session = session;
    Q_EMIT sessionChanged();
}

Clock &HistoryViewModel::clock() const
{
    if (m_clock) {
        return *m_clock;
    }
    return m_session ? m_session->clock() : Clock::system();
}

HistoryViewModel::Phase HistoryViewModel::phase() const
{
    // Events win over the loading flag and the error, so a reload that runs or fails leaves the
    // phase at Ready while older rows exist.
    if (!m_events.isEmpty()) {
        return Phase::Ready;
    }
    if (m_loading) {
        return Phase::Loading;
    }
    return m_error ? Phase::Failed : Phase::Empty;
}

QString HistoryViewModel::errorText() const
{
    // Qualified because this member function hides the free function of the same name.
    return m_error ? norvi::errorText(m_error) : QString();
}

void HistoryViewModel::start()
{
    if (m_started) {
        return;
    }
    // m_started is still false here, so a later start() can succeed once a session is set.
    if (!m_session) {
        qCWarning(lcProtection) << "the history started without a session";
        return;
    }
    m_started = true;
    m_presence = new QObject(this);
    m_revision = m_session->revision();
    m_sessionLink = connect(m_session, &IdSession::changed, this, &HistoryViewModel::onSessionChanged);
    QCoro::connect(loadPage(true), this, [](bool) {});
}

void HistoryViewModel::detach()
{
    delete m_presence;
    disconnect(m_sessionLink);
}

void HistoryViewModel::onSessionChanged()
{
    // The signal alone is no reason to reload; the revision must have moved since the last load it
    // caused.
    if (!m_session || m_session->revision() == m_revision) {
        return;
    }
    m_revision = m_session->revision();
    QCoro::connect(loadPage(true), this, [](bool) {});
}

void HistoryViewModel::retry()
{
    if (m_events.isEmpty() && !m_loading) {
        // The spinner again rather than the old failure while the new try is on its way.
        m_loading = true;
        Q_EMIT phaseChanged();
    }
    QCoro::connect(loadPage(true), this, [](bool) {});
}

void HistoryViewModel::showMore()
{
    QCoro::connect(showMoreAsync(), this, [](bool) {});
}

QCoro::Task<> HistoryViewModel::reloadAsync()
{
    co_await loadPage(true);
}

QCoro::Task<bool> HistoryViewModel::showMoreAsync()
{
    // No cursor means that the last page is reached or that nothing has loaded yet.
    if (!m_next || m_loadingMore || m_loading) {
        co_return false;
    }
    const bool ok = co_await loadPage(false);
    co_return ok;
}

QCoro::Task<bool> HistoryViewModel::loadPage(bool reset)
{
    if (!m_presence || !m_session) {
        co_return false;
    }
    QPointer<QObject> presence = m_presence;
    if (reset) {
        ++m_generation;
    } else {
        setLoadingMore(true);
    }
    const quint64 generation = m_generation;
    const std::optional<QString> cursor = reset ? std::nullopt : m_next;
    ActivityPage page;
    std::exception_ptr failure;
    try {
        page = co_await m_session->api().activity(cursor);
    } catch (...) {
        // Kept rather than handled here, so that success and failure both pass the presence and
        // generation checks below.
        failure = std::current_exception();
    }
    // Gone, or overtaken by a newer reload: this answer belongs to a list no longer shown.
    if (!presence) {
        co_return false;
    }
    if (generation != m_generation) {
        if (!reset) {
            setLoadingMore(false);
        }
        co_return false;
    }
    m_loading = false;
    if (!reset) {
        setLoadingMore(false);
    }
    if (failure) {
        // Events and cursor stay as they were, so after a failed "Show more" the same page can be
        // asked for again.
        m_error = failure;
        qCInfo(lcProtection) << (reset ? "the history could not be loaded"
                                       : "an older history page could not be loaded");
        Q_EMIT phaseChanged();
        co_return false;
    }
    m_error = nullptr;
    if (reset) {
        m_events.clear();
    }
    m_events.append(page.items);
    m_next = page.next;
    updateRows();
    Q_EMIT phaseChanged();
    co_return true;
}

void HistoryViewModel::updateRows()
{
    const QDateTime now = clock().now().toLocalTime();
    QList<QVariantMap> rows;
    rows.reserve(m_events.size());
    for (qsizetype i = 0; i < m_events.size(); ++i) {
        const ActivityEvent &event = m_events.at(i);
        const EventInfo info = EventInfo::of(event);
        rows.append({{QStringLiteral("key"), QString::number(i)},
                     {QStringLiteral("icon"), info.icon},
                     {QStringLiteral("heading"), info.title},
                     {QStringLiteral("detail"), detailOf(event, now)},
                     {QStringLiteral("suspicious"), event.suspicious}});
    }
    m_items->setRows(std::move(rows));
}

void HistoryViewModel::setLoadingMore(bool loadingMore)
{
    if (m_loadingMore != loadingMore) {
        m_loadingMore = loadingMore;
        Q_EMIT loadingMoreChanged();
    }
}

} // namespace norvi
