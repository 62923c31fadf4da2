/*
 * Hands termination signals to the Qt event loop over a socket pair. The handler writes the signal
 * number as one byte to s_pipe[1]; the notifier on s_pipe[0] then runs readPipe() in the event
 * loop, where logging and emitting received() are allowed.
 */
#include "TerminationSignal.h"

#include "DesktopLog.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace norvi {

namespace {

int s_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Runs in the signal context: only the async-signal-safe write, nothing else.
void onSignal(int signal)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
}

} // namespace

TerminationSignal::TerminationSignal(QObject *parent)
    : QObject(parent)
{
    // A second object finds the pair in use and stays inactive. Non-blocking ends matter twice: a
    // full buffer cannot stall the handler, and the loop in readPipe() ends once the pair is
    // drained.
    if (s_pipe[0] != -1 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_pipe) != 0) {
        qCWarning(lcDesktop) << "termination signals stay with the system";
        return;
    }
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignal::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignal::~TerminationSignal()
{
    if (!m_notifier)
        return;
    // Default actions come back before the descriptors close, so no late signal writes to a closed
    // or reused number.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void TerminationSignal::readPipe()
{
    unsigned char byte = 0;
    while (::read(s_pipe[0], &byte, 1) == 1) {
        qCInfo(lcDesktop) << "ending on signal" << int(byte);
        Q_EMIT received(int(byte));
    }
}

} // namespace norvi
