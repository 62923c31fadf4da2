#pragma once

#include "api/ModelsSecurity.h"
#include "helpers/RecordListModel.h"
#include "state/IdSession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>

namespace norvi {

class Clock;

// The account's activity history, newest first, a page at a time. It starts from the first page
// when shown and again whenever the session's revision moves; "Show more" appends the next older
// page. A reload keeps the events on screen until its answer replaces them, and an answer that a
// newer reload has overtaken is dropped. A failed "Show more" changes nothing on screen.
class HistoryViewModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(norvi::IdSession *session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    // The sentence for the failure of the last load; shown only while there are no events.
    Q_PROPERTY(QString errorText READ errorText NOTIFY phaseChanged)
    // There is an older page to show.
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY phaseChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
    // key, icon, heading, detail, suspicious.
    Q_PROPERTY(norvi::RecordListModel *items READ items CONSTANT)

public:
    enum class Phase
    {
        Loading, // the first load runs
        Failed,  // the last load failed and there is nothing to show
        Empty,
        Ready
    };
    Q_ENUM(Phase)

    explicit HistoryViewModel(QObject *parent = nullptr);
    ~HistoryViewModel() override;

    // The second line of an event: actor, place (location, else IP) and the date.
    static QString detailOf(const ActivityEvent &event, const QDateTime &now);

    IdSession *session() const { return m_session; }
    void setSession(IdSession *session);
    void setClock(Clock *clock) { m_clock = clock; }

    Phase phase() const;
    QString errorText() const;
    bool hasMore() const { return m_next.has_value(); }
    bool loadingMore() const { return m_loadingMore; }
    RecordListModel *items() const { return m_items; }
    const QList<ActivityEvent> &events() const { return m_events; }

    // Shown: follow the session and load the first page. Once.
    Q_INVOKABLE void start();
    // Gone: stop following; answers still on their way are dropped.
    Q_INVOKABLE void detach();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void showMore();

    // Loads the first page in place of what is shown; ends with the answer.
    QCoro::Task<> reloadAsync();
    // Appends the next older page; false when there is none, one is loading, or it failed.
    QCoro::Task<bool> showMoreAsync();

    void classBegin() override {}
    void componentComplete() override { start(); }

Q_SIGNALS:
    void sessionChanged();
    void phaseChanged();
    void loadingMoreChanged();

private:
    QCoro::Task<bool> loadPage(bool reset);
    void onSessionChanged();
    void updateRows();
    void setLoadingMore(bool loadingMore);
    Clock &clock() const;

    QPointer<IdSession> m_session;
    Clock *m_clock = nullptr;
    RecordListModel *m_items;
    QList<ActivityEvent> m_events;
    std::optional<QString> m_next;
    bool m_loading = true;
    bool m_loadingMore = false;
    std::exception_ptr m_error;
    qint64 m_revision = 0;
    // Counts the reloads: an answer of an older generation is stale.
    quint64 m_generation = 0;
    // Lives from start() to detach().
    QPointer<QObject> m_presence;
    bool m_started = false;
    QMetaObject::Connection m_sessionLink;
};

} // namespace norvi
