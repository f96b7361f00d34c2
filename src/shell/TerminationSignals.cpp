#include "shell/TerminationSignals.h"

#include "common/ProcessEnd.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <utility>
#include <unistd.h>

namespace corvandle::shell {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// All the handler touches: the pipe's ends and a lock-free count of the signals
// so far. It writes, the main thread reads.
int s_pipe[2] = {-1, -1};
std::atomic<int> s_signals{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free counter");

extern "C" void onTerminationSignal(int signal)
{
    // A second signal ends the process, unless the save that names a recording just
    // handed on is under way: that one ends the process once it has (common/ProcessEnd.h).
    if (s_signals.fetch_add(1) > 0) {
        if (!processEnd::deferEnd(128 + signal))
            ::_exit(128 + signal);
        return;
    }
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    while (::write(s_pipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    m_installed = true;
    for (const int signal : kSignals)
        m_installed = ::sigaction(signal, &action, nullptr) == 0 && m_installed;
}

TerminationSignals::~TerminationSignals()
{
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &defaults, nullptr);
    m_notifier.reset();
    for (int& end : s_pipe) {
        if (end >= 0)
            ::close(std::exchange(end, -1));
    }
    s_signals = 0;
}

void TerminationSignals::setQuit(std::function<void()> quit)
{
    m_quit = std::move(quit);
    // A signal that came first is answered from the event loop, once it runs.
    if (m_signalled && m_quit)
        QMetaObject::invokeMethod(this, &TerminationSignals::runQuit, Qt::QueuedConnection);
}

void TerminationSignals::readPipe()
{
    unsigned char byte = 0;
    bool got = false;
    int signal = 0;
    while (::read(s_pipe[0], &byte, 1) == 1) {
        got = true;
        signal = byte;
    }
    if (!got)
        return;
    m_signalled = true;
    emit received(signal);
    runQuit();
}

void TerminationSignals::runQuit()
{
    if (m_quitRun || !m_quit)
        return;
    m_quitRun = true;
    m_quit();
}

} // namespace corvandle::shell
