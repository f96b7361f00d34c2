#pragma once

// An X server of the test's own (Xvfb on a display number it picks itself),
// for suites that must not share the test environment's display: a tray host
// started there would change what every other suite's windows see. Start it
// before the Qt application object, which connects to $DISPLAY once.

#include <QString>

#include <sys/types.h>

namespace corvandle::test {

class PrivateXServer {
public:
    PrivateXServer() = default;
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Starts Xvfb with one 1280 x 800 screen and waits until it accepts
    // clients; false (with the reason in error()) when it did not come up.
    bool start();
    // Ends the server at once (SIGKILL, as a crashed one ends) and waits for its end;
    // start() makes a new one.
    void kill();
    // ":N", once started.
    QString display() const { return m_display; }
    QString error() const { return m_error; }

private:
    bool startOnce();

    pid_t m_pid = -1;
    QString m_display;
    QString m_error;
};

} // namespace corvandle::test
