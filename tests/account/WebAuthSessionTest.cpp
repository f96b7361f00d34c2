#include "account/DBusCallbackReceiver.h"
#include "account/WebAuthSession.h"

#include "AwaitTask.h"
#include "ScriptedBrowser.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <time.h>

using namespace corvandle::account;
using corvandle::test::awaitTask;
using corvandle::test::ScriptedBrowser;

namespace {

const QUrl kPage(QStringLiteral("https://idp.example/authorize?state=s1"));

// Returns 25 to 35 ms after a full second of the monotonic clock, which Qt's
// timers run on.
void startJustAfterAFullSecond()
{
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long micros = now.tv_nsec / 1000;
        if (micros >= 25'000 && micros < 35'000)
            return;
        QThread::usleep(micros < 25'000 ? 1000 : 1'000'000 - micros + 26'000);
    }
}
const QString kScheme = QStringLiteral("corvandlemac");

// A running instance as the product wires it: the bus receiver hands every
// callback to the web session, which takes only those it waits for.
class WebAuthSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CORVANDLE_REQUIRE_TEST_ENV();
        auto started = m_receiver.start();
        ASSERT_TRUE(started) << started.error().toStdString();
    }

    WebAuthResult runSession(const QString& scheme = kScheme)
    {
        return awaitTask(m_session.run(kPage, scheme));
    }

    ScriptedBrowser m_browser;
    WebAuthSession m_session{m_browser};
    QList<QUrl> m_received;
    DBusCallbackReceiver m_receiver{[this](const QUrl& url) {
        m_received.append(url);
        m_session.deliverCallback(url);
    }};
};

} // namespace

TEST_F(WebAuthSessionTest, CallbackFromTheBrowserProgramEndsTheWait)
{
    const QUrl callback(QStringLiteral("corvandlemac://auth#id_token=a.b.c&state=mac_x%2By"));
    m_browser.setScript([&](const QUrl&) { return std::optional<QString>(callback.toString(QUrl::FullyEncoded)); });

    const WebAuthResult result = runSession();

    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(*result, callback);
    EXPECT_EQ(m_browser.openedPages(), QList<QUrl>{kPage});
    EXPECT_FALSE(m_session.isPending());
}

TEST_F(WebAuthSessionTest, CallbacksForAnotherSchemeOrWithoutSessionAreDropped)
{
    // The first callback carries the other flow's scheme: dropped, the session keeps
    // waiting until the user cancels.
    m_browser.setScript([](const QUrl&) {
        return std::optional<QString>(QStringLiteral("com.googleusercontent.apps.1-x:/oauth2redirect?code=c"));
    });
    QObject::connect(&m_browser, &ScriptedBrowser::callbackProgramFinished, &m_session,
                     &WebAuthSession::cancel);

    const WebAuthResult result = runSession();

    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error(), WebAuthEnding::Cancelled);
    EXPECT_EQ(m_received.size(), 1);
    EXPECT_EQ(m_browser.callbackExitCodes(), QList<int>{0});
    EXPECT_FALSE(m_session.deliverCallback(QUrl(QStringLiteral("corvandlemac://auth#late"))));
}

TEST_F(WebAuthSessionTest, CancelEndsAWaitingSessionAsCancelled)
{
    int pendingChanges = 0;
    QObject::connect(&m_session, &WebAuthSession::pendingChanged, [&] { ++pendingChanges; });
    QTimer::singleShot(0, &m_session, [this] {
        EXPECT_TRUE(m_session.isPending());
        m_session.cancel();
    });
    const WebAuthResult result = runSession();

    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error(), WebAuthEnding::Cancelled);
    EXPECT_FALSE(m_session.isPending());
    EXPECT_EQ(pendingChanges, 2);
}

// Never before the limit: a coarse timer rounds its expiry to a nearby full
// second of the monotonic clock, up to 5 % early, so the wait starts just after
// one, where that rounding goes backwards.
TEST_F(WebAuthSessionTest, AnUnansweredPageEndsAsCancelledAtTheTimeLimit)
{
    constexpr std::chrono::milliseconds kLimit(1000);
    WebAuthSession shortLived(m_browser, kLimit);
    startJustAfterAFullSecond();
    QElapsedTimer waited;
    waited.start();
    const WebAuthResult result = awaitTask(shortLived.run(kPage, kScheme));

    EXPECT_GE(waited.nsecsElapsed(), std::chrono::nanoseconds(kLimit).count());
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error(), WebAuthEnding::Cancelled);
    EXPECT_FALSE(shortLived.isPending());
    // The limit ended the session for good: a late answer finds nobody.
    EXPECT_FALSE(shortLived.deliverCallback(QUrl(QStringLiteral("corvandlemac://auth#late"))));
}

TEST_F(WebAuthSessionTest, ABrowserThatCannotOpenEndsAtOnce)
{
    m_browser.setUnavailable(true);
    const WebAuthResult result = runSession();

    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error(), WebAuthEnding::StartFailed);
    EXPECT_FALSE(m_session.isPending());
}

// A launcher answers when it exits, which may be after the page has long been
// shown (or answered): its "no page" ends only the session it was asked for,
// and only while that one still waits.
TEST_F(WebAuthSessionTest, ALaterNoPageAnswerEndsOnlyTheSessionStillWaitingForIt)
{
    struct AnsweringLater final : BrowserOpener {
        corvandle::PendingResult<bool> openUrl(const QUrl&) override
        {
            answers.append(corvandle::PendingResult<bool>());
            return answers.last();
        }
        QList<corvandle::PendingResult<bool>> answers;
    } browser;
    WebAuthSession session(browser);

    // No page: the session ends as not started.
    auto run = session.run(kPage, kScheme);
    ASSERT_TRUE(session.isPending());
    browser.answers[0].set(false);
    WebAuthResult result = awaitTask(std::move(run));
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error(), WebAuthEnding::StartFailed);
    EXPECT_FALSE(session.isPending());

    // The page was shown: the session waits for its callback, and an answer
    // after the callback changes nothing.
    run = session.run(kPage, kScheme);
    browser.answers[1].set(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(session.isPending());
    const QUrl callback(QStringLiteral("corvandlemac://auth#state=s1"));
    ASSERT_TRUE(session.deliverCallback(callback));
    result = awaitTask(std::move(run));
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(*result, callback);

    // A late answer for a session that a newer one replaced leaves the newer one waiting.
    auto replaced = session.run(kPage, kScheme);
    auto current = session.run(kPage, kScheme);
    EXPECT_EQ(awaitTask(std::move(replaced)).error(), WebAuthEnding::Cancelled);
    browser.answers[2].set(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(session.isPending());
    session.cancel();
    EXPECT_EQ(awaitTask(std::move(current)).error(), WebAuthEnding::Cancelled);
}

TEST_F(WebAuthSessionTest, ANewSessionCancelsTheOneStillWaiting)
{
    auto first = m_session.run(kPage, kScheme);
    const QUrl callback(QStringLiteral("corvandlemac://auth#second"));
    m_browser.setScript([&](const QUrl&) { return std::optional<QString>(callback.toString(QUrl::FullyEncoded)); });
    auto second = m_session.run(kPage, kScheme);

    const WebAuthResult firstResult = awaitTask(std::move(first));
    const WebAuthResult secondResult = awaitTask(std::move(second));
    ASSERT_FALSE(firstResult.hasValue());
    EXPECT_EQ(firstResult.error(), WebAuthEnding::Cancelled);
    ASSERT_TRUE(secondResult.hasValue());
    EXPECT_EQ(*secondResult, callback);
}

TEST_F(WebAuthSessionTest, DestroyingAWaitingSessionEndsItsRunAsCancelled)
{
    auto session = std::make_unique<WebAuthSession>(m_browser);
    auto run = session->run(kPage, kScheme);
    ASSERT_TRUE(session->isPending());
    session.reset();

    const WebAuthResult result = awaitTask(std::move(run));
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error(), WebAuthEnding::Cancelled);
}
