#include "ClockSkew.h"

#include "ServiceClock.h"

#include <QLoggingCategory>

#include <cstdlib>

namespace norvi {

namespace {

Q_LOGGING_CATEGORY(lcClockSkew, "norvi.time")

constexpr qint64 showAboveMs = std::chrono::milliseconds(ClockSkew::ShowAbove).count();
constexpr qint64 hideBelowMs = std::chrono::milliseconds(ClockSkew::HideBelow).count();

} // namespace

ClockSkew::ClockSkew(ServiceClock &clock, QObject *parent)
    : QObject(parent)
{
    connect(&clock, &ServiceClock::offsetChanged, this, &ClockSkew::follow);
    follow(clock.offsetMs());
}

int ClockSkew::minutes() const
{
    return m_shown ? int((std::llabs(m_offsetMs) + 30'000) / 60'000) : 0;
}

void ClockSkew::follow(qint64 offsetMs)
{
    const bool wasShown = m_shown;
    const int minutesBefore = minutes();
    const bool fastBefore = fast();
    m_offsetMs = offsetMs;
    const qint64 off = std::llabs(offsetMs);
    if (off > showAboveMs)
        m_shown = true;
    else if (off < hideBelowMs)
        m_shown = false;
    // Said once when the notice appears and once when it goes, not at every new reading.
    if (m_shown && !wasShown)
        qCWarning(lcClockSkew).nospace() << "this computer's clock is " << off / 1000 << " s "
                                         << (fast() ? "fast" : "slow") << " against the service's";
    else if (!m_shown && wasShown)
        qCInfo(lcClockSkew) << "this computer's clock is in step with the service's again";
    if (wasShown != m_shown || minutesBefore != minutes() || (m_shown && fastBefore != fast()))
        Q_EMIT changed();
}

} // namespace norvi
