/*
 * Runs the sound-server script under bash with the server name, a socket path inside a temporary
 * folder and the device lines. It then reads the script's first output line to learn the address,
 * and isRunning() is false whenever no address was read. The destructor stops the script with
 * SIGTERM, then SIGKILL, and pactl() reaches this server through -s.
 */
#include "PrivatePulseDaemon.h"

#include "TestEnvironment.h"

#include <QDeadlineTimer>

namespace corvandle::test {

namespace {

// Generous: PipeWire with its session manager takes seconds on a loaded machine.
constexpr int kStartDeadlineMs = 60000;
constexpr int kStopDeadlineMs = 10000;

} // namespace

PrivatePulseDaemon::PrivatePulseDaemon(const QStringList& configuration)
{
    if (!m_folder.isValid())
        return;
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("bash"),
                    QStringList{QStringLiteral(CORVANDLE_TEST_SOUND_SERVER_SCRIPT),
                                QString::fromLatin1(soundServerName()),
                                m_folder.filePath(QStringLiteral("server"))} +
                        configuration);
    // The script prints "server ADDRESS" once every device is in place.
    QByteArray output;
    const QDeadlineTimer deadline(kStartDeadlineMs);
    // Waits in 100 ms steps so an early exit is noticed. The first complete line ends the wait:
    // "server unix:/tmp/x/native\n" gives "unix:/tmp/x/native", while any other first line leaves
    // the address empty.
    while (!deadline.hasExpired()) {
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
        const qsizetype line = output.indexOf('\n');
        if (line >= 0) {
            if (output.startsWith("server "))
                m_server = output.mid(7, line - 7).toStdString();
            return;
        }
        if (m_process.state() == QProcess::NotRunning)
            return;
    }
}

PrivatePulseDaemon::~PrivatePulseDaemon()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The script stops its daemons by pid on SIGTERM.
    m_process.terminate();
    // SIGKILL only after the script ignored SIGTERM for the whole stop deadline.
    if (!m_process.waitForFinished(kStopDeadlineMs)) {
        m_process.kill();
        m_process.waitForFinished(kStopDeadlineMs);
    }
}

QString PrivatePulseDaemon::pactl(const QStringList& arguments) const
{
    QProcess process;
    process.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), QString::fromStdString(m_server)} + arguments);
    // The exit status is not checked, so a failing command yields whatever it printed, often
    // nothing.
    process.waitForFinished(kStartDeadlineMs);
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::string unreachablePulseServer()
{
    return "unix:/nonexistent/corvandle-no-server/native";
}

} // namespace corvandle::test
