#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace norvi {

// SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C, a closed terminal) as a Qt signal, so
// the program ends through its event loop and tidies up as on any other quit. One per process.
class TerminationSignal : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignal(QObject *parent = nullptr);
    ~TerminationSignal() override;

    // False when the signals could not be taken over; the system's default then applies.
    bool isActive() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace norvi
