#pragma once

// The signals that end a desktop session, turned into a quit on the event
// loop: SIGTERM (a logout or shutdown, which sends SIGKILL after a grace
// period), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal went away).
//
// The handler only writes a byte to a pipe (async-signal-safe); the main
// thread reads it through a socket notifier and runs the quit it was given,
// the same orderly quit as the menu's Quit. A second signal, while that quit is
// under way, ends the process at once (_exit, with 128 + its number) while the
// raw capture of the recording still holds it: that capture stays for the next
// launch's recovery, and the library file is whole whatever moment it is cut
// at. Once a stop has handed the recording on, the save that names it (with its
// title and notes) holds the signal off (common/ProcessEnd.h): the process
// ends as soon as that save has ended.
//
// One per process, made on the main thread once the application object
// exists, and kept until the process ends: a signal that comes before a quit
// is set waits for it, and one during the teardown after the event loop has
// returned changes nothing (the teardown saves anyway), unless it is the second.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace corvandle::shell {

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the handlers could not be installed; the signals then keep
    // their default action (the process ends at once).
    bool installed() const { return m_installed; }

    // Runs `quit` on the main thread once, at the first signal (from the event
    // loop when one came before this call). An empty one runs nothing.
    void setQuit(std::function<void()> quit);

signals:
    void received(int signal);

private:
    void readPipe();
    void runQuit();

    bool m_installed = false;
    bool m_signalled = false;
    bool m_quitRun = false;
    std::function<void()> m_quit;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace corvandle::shell
