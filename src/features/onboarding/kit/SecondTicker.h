#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace norvi {

class Clock;
class ClockTimer;

// The current local time, renewed once a second, for countdowns: bindings that read `now`
// re-evaluate on every tick.
//     SecondTicker { id: ticker }
//     NText { text: Ui.leftText(deadline - ticker.now) }
// The first value is the time the ticker was made; the timer stops when the ticker goes.
class SecondTicker : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)

public:
    explicit SecondTicker(QObject *parent = nullptr);
    ~SecondTicker() override;

    QDateTime now() const { return m_now; }
    bool running() const { return m_running; }
    void setRunning(bool running);

    // The clock to tick on (the system clock unless set); the time is taken from it at once.
    void setClock(Clock *clock);

    void classBegin() override { m_building = true; }
    void componentComplete() override;

Q_SIGNALS:
    void nowChanged();
    void runningChanged();

private:
    void restart();
    void tick();

    Clock *m_clock;
    QPointer<ClockTimer> m_timer;
    QDateTime m_now;
    bool m_running = true;
    bool m_building = false;
};

} // namespace norvi
