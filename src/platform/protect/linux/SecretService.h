#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace norvi {

// The desktop's secret store (the freedesktop Secret Service), reduced to what the master key
// needs: one binary entry under a key.
class SecretService
{
public:
    enum class Outcome
    {
        Done,        // read: the entry was found; write: the entry is stored
        NotFound,    // read only: the service answered and holds no such entry
        Unavailable, // the service answered with an error or there is none: nothing was stored
        TimedOut,    // no answer in time: a write may still land later
    };

    struct Reply
    {
        Outcome outcome = Outcome::Unavailable;
        QByteArray data; // the entry, for a read that is Done
    };

    // Whether the session bus has a Secret Service at all: one running, or one the bus would start
    // on the first call. Only Absent permits keeping the master key in a plain file; a service
    // that is there but locked or slow is Present.
    enum class Presence
    {
        Present,
        Absent,
        Unknown, // the bus did not say
    };

    virtual ~SecretService() = default;
    virtual QCoro::Task<Presence> presence() = 0;
    virtual QCoro::Task<Reply> read(QString key) = 0;
    virtual QCoro::Task<Reply> write(QString key, QByteArray data) = 0;
};

} // namespace norvi
