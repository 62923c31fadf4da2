#pragma once

#include "api/ModelsSignin.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>

namespace norvi {

class Clock;
class ClockTimer;

// Sign-in requests that come in a flood. Someone who knows the sign-in name can send request
// after request, hoping for a tired tap; more than one request waiting at once, or a third one
// within ten minutes, is how that looks from here. The session feeds this every list of waiting
// requests; it remembers when each request was made, says whether a flood is on now (the approval
// screen warns above the request) and keeps the last flood for a day (the overview names it),
// in a small file, so that a restart within that day keeps it.
//
// All times are the service's (the clock handed in is the session's).
class SigninBursts : public QObject
{
    Q_OBJECT
public:
    // Requests made this close together belong to one flood.
    static constexpr std::chrono::minutes Window{10};
    // The overview names a flood for this long after its last request.
    static constexpr std::chrono::hours NoticeFor{24};
    // This many requests within the window are a flood even when only one waits.
    static constexpr int FloodSize = 3;

    explicit SigninBursts(Clock &clock, QObject *parent = nullptr);

    // Where the last flood is kept (read at once; a file that cannot be read counts as none).
    // Empty: kept in memory only.
    void setStorePath(const QString &path);
    QString storePath() const { return m_storePath; }

    // The requests waiting now; those that have expired are left out.
    void observe(const QList<Approval> &pending);
    // Signed out: what was known of the account goes, its file too.
    void clear();

    // More than one request waits, or at least FloodSize were made within the window.
    bool flooding() const;
    // The requests of the flood: those waiting and those made within the window.
    int floodCount() const;
    // From the first of them to the last, in whole minutes rounded up; at least 1.
    int floodMinutes() const;
    // The ids of the requests waiting now, oldest first.
    QStringList waiting() const;

    // The last flood while the overview names it: how many requests it had; 0 when there is none
    // to name (never was one, or its day is over).
    int noticeCount() const;
    // When the overview stops naming it; invalid when there is none.
    QDateTime noticeUntil() const;

Q_SIGNALS:
    // Anything above may read differently.
    void changed();

private:
    struct Seen
    {
        QString id;
        QDateTime madeAt;
    };

    QList<Seen> floodRequests() const;
    void prune(const QDateTime &now);
    void remember(const QList<Seen> &flood);
    void armExpiry();
    void load();
    void save() const;

    Clock &m_clock;
    QString m_storePath;
    ClockTimer *m_expiry;
    // When each request of the last Window (or still waiting) was made, by id.
    QHash<QString, QDateTime> m_made;
    QList<Seen> m_waiting;
    // The last flood: its requests and when its last one was made.
    QSet<QString> m_noticeIds;
    QDateTime m_noticeLast;
};

} // namespace norvi
