#include "support/PrivateXServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvandle::test {

PrivateXServer::~PrivateXServer()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void PrivateXServer::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

bool PrivateXServer::start()
{
    // Xvfb can lose the race for a display number to another server starting
    // at the same moment: it then ends at once, and the next try picks another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce())
            return true;
        m_pid = -1;
    }
    return false;
}

bool PrivateXServer::startOnce()
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        m_error = QStringLiteral("no pipe");
        return false;
    }
    const std::string writeEnd = std::to_string(pipeEnds[1]);
    m_pid = ::fork();
    if (m_pid < 0) {
        m_error = QStringLiteral("fork failed");
        return false;
    }
    if (m_pid == 0) {
        ::close(pipeEnds[0]);
        // Its output would mix with the test's.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execlp("Xvfb", "Xvfb", "-displayfd", writeEnd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // Xvfb writes its display number once it accepts clients. Generous: on a
    // loaded machine, with other servers holding the low numbers, it can take
    // many seconds.
    std::string number;
    pollfd readable{pipeEnds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&readable, 1, 60000) > 0) {
        char buffer[16];
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    const auto end = number.find('\n');
    if (end == std::string::npos || end == 0) {
        m_error = QStringLiteral("Xvfb did not start");
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        return false;
    }
    m_display = QStringLiteral(":") + QString::fromStdString(number.substr(0, end));
    return true;
}

} // namespace corvandle::test
