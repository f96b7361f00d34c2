#include "account/XdgOpenBrowserOpener.h"

#include "support/AwaitTask.h"
#include "support/FakeBrowserLauncher.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

using namespace corvandle;
using namespace corvandle::account;
using corvandle::test::FakeBrowserLauncher;

namespace {

// An address with what a shell would act on (";", "&", "$(...)", quotes) and
// the sign-in's secrets, as the authorization pages carry them.
const QUrl kPage(QStringLiteral("https://idp.example/authorize?state=mac_SECRET;x&nonce=$(touch%20pwned)'\"&a=b"));

QCoro::Task<bool> answerOf(PendingResult<bool> shown)
{
    co_return co_await shown;
}

bool opened(XdgOpenBrowserOpener& opener, const QUrl& page = kPage)
{
    return corvandle::test::awaitTask(answerOf(opener.openUrl(page)));
}

// This process's standard output and error go to a file until end().
class CapturedOutput {
public:
    CapturedOutput()
    {
        if (!m_file.open())
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        m_savedOut = ::dup(STDOUT_FILENO);
        m_savedErr = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CapturedOutput() { end(); }

    QByteArray end()
    {
        if (m_savedOut < 0)
            return {};
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_savedOut, STDOUT_FILENO);
        ::dup2(m_savedErr, STDERR_FILENO);
        ::close(m_savedOut);
        ::close(m_savedErr);
        m_savedOut = m_savedErr = -1;
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    QTemporaryFile m_file;
    int m_savedOut = -1;
    int m_savedErr = -1;
};

} // namespace

TEST(XdgOpenBrowserOpener, ThePageIsShownOnlyWhenTheLauncherSucceeds)
{
    const struct {
        const char* name;
        int exitCode;
        bool shown;
    } cases[] = {
        {"handed on to the browser", 0, true},
        {"no browser found", 3, false},
        {"the browser failed", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBrowserLauncher launcher(c.exitCode);
        ASSERT_TRUE(launcher.isValid());
        XdgOpenBrowserOpener opener(launcher.program());

        EXPECT_EQ(opened(opener), c.shown);
        // The address is the launcher's one argument, as it stands: no shell
        // split it or acted on it.
        EXPECT_EQ(launcher.runs(), QList<QStringList>{{kPage.toString(QUrl::FullyEncoded)}});
    }
}

TEST(XdgOpenBrowserOpener, NoLauncherMeansNoPage)
{
    XdgOpenBrowserOpener opener(QStringLiteral("/nonexistent/xdg-open"));
    EXPECT_FALSE(opened(opener));
}

// On failure xdg-open prints the whole address, with the sign-in's state and nonce.
TEST(XdgOpenBrowserOpener, TheLaunchersOutputNeverReachesTheProgramsOwn)
{
    FakeBrowserLauncher launcher(3);
    ASSERT_TRUE(launcher.isValid());
    XdgOpenBrowserOpener opener(launcher.program());

    CapturedOutput output;
    const bool shown = opened(opener);
    const QByteArray printed = output.end();

    EXPECT_FALSE(shown);
    ASSERT_EQ(launcher.runs().size(), 1);
    EXPECT_FALSE(printed.contains("SECRET")) << printed.toStdString();
}
