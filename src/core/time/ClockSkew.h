#pragma once

#include <QObject>

#include <chrono>

namespace norvi {

class ServiceClock;

// Whether this computer's clock is off from the service's by enough to say so. The program keeps
// the service's time for its own use (ServiceClock), so nothing here breaks; other programs on the
// computer may, and the user should hear of it. Said once a difference exceeds ShowAbove and taken
// back only once it falls below HideBelow, so an offset near the edge does not make the notice
// come and go.
class ClockSkew : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::minutes ShowAbove{2};
    static constexpr std::chrono::minutes HideBelow{1};

    explicit ClockSkew(ServiceClock &clock, QObject *parent = nullptr);

    // The difference is worth telling now.
    bool shown() const { return m_shown; }
    // The computer's clock is ahead of the service's (fast); behind (slow) otherwise.
    bool fast() const { return m_offsetMs < 0; }
    // How far off, in whole minutes (rounded to the nearest); 0 while not shown.
    int minutes() const;

Q_SIGNALS:
    void changed();

private:
    void follow(qint64 offsetMs);

    qint64 m_offsetMs = 0;
    bool m_shown = false;
};

} // namespace norvi
