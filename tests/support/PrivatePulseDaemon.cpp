#include "PrivatePulseDaemon.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>

namespace corvandle::test {

namespace {

constexpr int kStartDeadlineMs = 15000;

} // namespace

PrivatePulseDaemon::PrivatePulseDaemon(const QStringList& configuration)
{
    const QString root = m_folder.path();
    QFile script(root + QStringLiteral("/daemon.pa"));
    if (!script.open(QIODevice::WriteOnly))
        return;
    script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1/native\n")
                     .arg(root)
                     .toUtf8());
    for (const QString& line : configuration)
        script.write(line.toUtf8() + '\n');
    script.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), root + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), root + QStringLiteral("/state"));
    // Off the session bus and the display: the shared test daemon already holds
    // the server's bus name, and a second daemon that finds it taken exits.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--use-pid-file=no"),
                     QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                     QStringLiteral("--log-level=error"), QStringLiteral("-F"), script.fileName()});
    if (!m_process.waitForStarted(kStartDeadlineMs))
        return;

    const QDeadlineTimer deadline(kStartDeadlineMs);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QProcess probe;
        probe.start(QStringLiteral("pactl"), {QStringLiteral("-s"), QString::fromStdString(server()),
                                              QStringLiteral("info")});
        if (probe.waitForFinished(kStartDeadlineMs) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0) {
            m_running = true;
            return;
        }
        // Also notices a daemon that gave up on its configuration and exited.
        if (m_process.waitForFinished(20))
            return;
    }
}

PrivatePulseDaemon::~PrivatePulseDaemon()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

std::string PrivatePulseDaemon::server() const
{
    return "unix:" + m_folder.path().toStdString() + "/native";
}

QString PrivatePulseDaemon::pactl(const QStringList& arguments) const
{
    QProcess process;
    process.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), QString::fromStdString(server())} + arguments);
    process.waitForFinished(kStartDeadlineMs);
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::string unreachablePulseServer()
{
    return "unix:/nonexistent/corvandle-no-server/native";
}

} // namespace corvandle::test
