// The private test environment script itself: the command's exit status is
// the script's, everything it started is stopped by pid (also when the run is
// interrupted), and a service that does not come up fails the start.

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <optional>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace corvandle::test {
namespace {

constexpr int kDeadlineMs = 120000;

QString script()
{
    return QStringLiteral(CORVANDLE_WITH_TEST_ENV_SCRIPT);
}

// A process as /proc shows it: its parent, and its start time, which tells it
// apart from a later process that got the same number.
struct ProcessEntry {
    pid_t parent = 0;
    QByteArray startTime;
};

std::optional<ProcessEntry> readProcess(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (name) state ppid ... starttime ...": the name may hold spaces, so
    // count the fields after its ')'.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return std::nullopt;
    return ProcessEntry{fields.at(1).toInt(), fields.at(19)};
}

// Every process below `root`, by pid with its start time.
std::map<pid_t, QByteArray> descendantsOf(pid_t root)
{
    std::multimap<pid_t, std::pair<pid_t, QByteArray>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        if (const auto process = readProcess(pid))
            children.emplace(process->parent, std::pair(pid, process->startTime));
    }
    std::map<pid_t, QByteArray> found;
    std::vector<pid_t> queue{root};
    while (!queue.empty()) {
        const pid_t parent = queue.back();
        queue.pop_back();
        const auto [begin, end] = children.equal_range(parent);
        for (auto it = begin; it != end; ++it)
            if (found.insert(it->second).second)
                queue.push_back(it->second.first);
    }
    return found;
}

bool stillRunning(pid_t pid, const QByteArray& startTime)
{
    const auto process = readProcess(pid);
    return process && process->startTime == startTime;
}

class WithTestEnvTest : public ::testing::Test {
protected:
    void SetUp() override { CORVANDLE_REQUIRE_TEST_ENV(); }

    void start(const QString& command, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        m_run.setProcessEnvironment(environment);
        m_run.start(QStringLiteral("bash"), {script(), QStringLiteral("sh"), QStringLiteral("-c"), command});
        ASSERT_TRUE(m_run.waitForStarted(kDeadlineMs));
    }

    // Waits for the run to end; its exit code (-1 when it did not end normally).
    int finish()
    {
        if (!m_run.waitForFinished(kDeadlineMs))
            return -1;
        m_output += m_run.readAllStandardOutput();
        return m_run.exitStatus() == QProcess::NormalExit ? m_run.exitCode() : -1;
    }

    QProcess m_run;
    QByteArray m_output;
};

TEST_F(WithTestEnvTest, ExitStatusIsTheCommands)
{
    for (int status : {0, 3}) {
        SCOPED_TRACE(status);
        start(QStringLiteral("exit %1").arg(status));
        EXPECT_EQ(finish(), status) << m_run.readAllStandardError().toStdString();
    }
}

TEST_F(WithTestEnvTest, AnInterruptedRunStopsEverythingItStartedAndRemovesItsFolder)
{
    // The command reports its private HOME, then waits to be interrupted.
    start(QStringLiteral("echo \"$HOME\"; exec sleep 600"));
    QByteArray home;
    while (!home.endsWith('\n') && m_run.waitForReadyRead(kDeadlineMs))
        home += m_run.readAllStandardOutput();
    ASSERT_TRUE(home.endsWith('\n')) << "the command did not start: " << m_run.readAllStandardError().toStdString();
    const QString root = QFileInfo(QString::fromUtf8(home.trimmed())).path();
    ASSERT_TRUE(QFileInfo(root).isDir());
    const std::map<pid_t, QByteArray> started = descendantsOf(static_cast<pid_t>(m_run.processId()));
    // Bus, X server, keyring, sound server and the command at least.
    ASSERT_GE(started.size(), 5u);

    ::kill(static_cast<pid_t>(m_run.processId()), SIGTERM);

    EXPECT_EQ(finish(), 128 + SIGTERM);
    for (const auto& [pid, startTime] : started)
        EXPECT_FALSE(stillRunning(pid, startTime)) << "process " << pid << " outlived the run";
    EXPECT_FALSE(QFileInfo::exists(root));
}

// The environment with `program` replaced by a script, first on the PATH.
QProcessEnvironment withFakeProgram(const QTemporaryDir& bin, const QString& program, const QByteArray& script)
{
    QFile fake(bin.filePath(program));
    EXPECT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write(script);
    fake.close();
    fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    return environment;
}

TEST_F(WithTestEnvTest, AKeyringThatDoesNotComeUpFailsTheStart)
{
    // A keyring daemon that gives up at once.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QProcessEnvironment environment = withFakeProgram(
        bin, QStringLiteral("gnome-keyring-daemon"), "#!/bin/sh\necho 'no keyring today' >&2\nexit 1\n");

    start(QStringLiteral("echo the command ran"), environment);

    EXPECT_EQ(finish(), 1);
    EXPECT_FALSE(m_output.contains("the command ran"));
    const QByteArray errors = m_run.readAllStandardError();
    EXPECT_TRUE(errors.contains("the keyring did not come up")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("no keyring today")) << "its log is shown";
}

// Mended: a display number that came in two pieces, the second after the
// script's read had given up waiting (a busy machine can hold the reader back
// between the two), was lost, and the start failed after a minute with the X
// server up and listening.
TEST_F(WithTestEnvTest, ADisplayNumberReportedInPiecesIsReadWhole)
{
    // An X server that reports its display's number, and the newline a while
    // later; it needs no display of its own, since nothing the command runs
    // draws.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QProcessEnvironment environment = withFakeProgram(bin, QStringLiteral("Xvfb"), R"(#!/bin/bash
while (($#)); do [[ "$1" == -displayfd ]] && fd="$2"; shift; done
printf 64 >&"$fd"
sleep 1
printf '\n' >&"$fd"
exec sleep 600
)");

    start(QStringLiteral("echo \"display $DISPLAY\""), environment);

    EXPECT_EQ(finish(), 0) << m_run.readAllStandardError().toStdString();
    EXPECT_EQ(m_output.trimmed().toStdString(), "display :64");
}

} // namespace
} // namespace corvandle::test
