#pragma once

#include "Clock.h"

#include <QByteArray>

namespace norvi {

// The identity service's idea of now: the local clock moved by the offset last measured from the
// service's answers. Request expiry, countdowns and token lifetimes are the service's times, so
// they are compared with this clock; a local clock minutes off then hides nothing and renews
// nothing early. Timers measure intervals and run on the local clock unchanged.
class ServiceClock final : public Clock
{
    Q_OBJECT
public:
    explicit ServiceClock(Clock &local, QObject *parent = nullptr);

    QDateTime now() const override;
    ClockTimer *createTimer(QObject *parent) override { return m_local.createTimer(parent); }

    qint64 offsetMs() const { return m_offsetMs; }

    // Takes the service's time as stated in an answer that arrived at the local time receivedAt.
    // A time the answer could not honestly hold (invalid, or years away) is ignored. The Date
    // header has whole seconds, so a change within that rounding keeps the current offset instead
    // of making countdowns jump back and forth.
    void observe(const QDateTime &serviceTime, const QDateTime &receivedAt);
    // The HTTP Date header (RFC 7231 IMF-fixdate, or the older RFC 850 and asctime forms);
    // anything else is ignored.
    void observeDateHeader(const QByteArray &value, const QDateTime &receivedAt);

    // Parses a Date header; invalid when it is none of the forms above.
    static QDateTime parseHttpDate(const QByteArray &value);

Q_SIGNALS:
    void offsetChanged(qint64 offsetMs);

private:
    Clock &m_local;
    qint64 m_offsetMs = 0;
};

} // namespace norvi
