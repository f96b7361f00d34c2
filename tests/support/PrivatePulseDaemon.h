#pragma once

// A second, throw-away sound server for tests that need a server the shared
// test server must not become (a monitor as the default source, a sink of
// another layout, ...). It is the same kind of server as the test
// environment's (CORVANDLE_TEST_SOUND_SERVER: PulseAudio, or PipeWire with
// pipewire-pulse), started by scripts/test-sound-server.sh in a temporary
// folder with its own socket, and stopped by its pid when the object goes
// away. Clients reach both kinds through libpulse. Needs the private test
// environment.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace corvandle::test {

class PrivatePulseDaemon {
public:
    // `configuration`: the devices, one line each, as scripts/test-sound-server.sh
    // takes them: "load-module module-null-sink sink_name=x",
    // "set-default-sink x", "set-default-source x.monitor", "tone x 440".
    explicit PrivatePulseDaemon(const QStringList& configuration);
    ~PrivatePulseDaemon();
    PrivatePulseDaemon(const PrivatePulseDaemon&) = delete;
    PrivatePulseDaemon& operator=(const PrivatePulseDaemon&) = delete;

    // Whether the server came up with its devices within the start deadline.
    bool isRunning() const { return !m_server.empty(); }
    // The address to give a client, e.g. "unix:/tmp/.../native".
    std::string server() const { return m_server; }
    // Runs `pactl` against this server and returns its standard output.
    QString pactl(const QStringList& arguments) const;

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    std::string m_server;
};

// An address where nothing listens.
std::string unreachablePulseServer();

} // namespace corvandle::test
