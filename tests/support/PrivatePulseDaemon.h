#pragma once

// A second, throw-away PulseAudio daemon for tests that need a server the
// shared test daemon must not become (no sink at all, a monitor as the
// default source, ...). It listens on its own socket in a temporary folder,
// runs the given configuration lines, and is stopped by its pid when the
// object goes away. Needs the private test environment (pulseaudio installed,
// no autospawn).

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace corvandle::test {

class PrivatePulseDaemon {
public:
    // `configuration`: lines of a PulseAudio script run after the native
    // protocol module is loaded, e.g. "load-module module-null-sink sink_name=x".
    explicit PrivatePulseDaemon(const QStringList& configuration);
    ~PrivatePulseDaemon();
    PrivatePulseDaemon(const PrivatePulseDaemon&) = delete;
    PrivatePulseDaemon& operator=(const PrivatePulseDaemon&) = delete;

    // Whether the daemon answered within its start deadline.
    bool isRunning() const { return m_running; }
    // The address to give a client, e.g. "unix:/tmp/.../native".
    std::string server() const;
    // Runs `pactl` against this daemon and returns its standard output.
    QString pactl(const QStringList& arguments) const;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    bool m_running = false;
};

// An address where nothing listens.
std::string unreachablePulseServer();

} // namespace corvandle::test
