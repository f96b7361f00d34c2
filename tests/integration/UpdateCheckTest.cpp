/*
 * Drives UpdateCheck end to end against a loopback FakeHttpServer that serves the update manifest,
 * then reads its status text, found version, found address, and the address its download action
 * hands to the browser callback. The fixture points the build's update site at that server and
 * reports the running version through a lambda that reads m_runningVersion. It also records each
 * opened address in m_opened, so no browser is launched. Each test scripts one or more replies for
 * the manifest path, calls checkForUpdates and waits until isCheckingUpdates turns false before
 * reading results. The last two tests call parseVersionComponents and isVersion directly, with no
 * network.
 */
#include "integration/UpdateCheck.h"

#include "common/QtHttpClient.h"
#include "common/Texts.h"
#include "support/CountingHttpClient.h"
#include "support/FakeHttpServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvandle::integration {
namespace {

using test::FakeHttpServer;
using test::ScriptedReply;
using texts::Language;

// The interface texts of one language for a scope; English again after it.
struct InstalledTexts {
    // A failed install is recorded as a failure, but the object still exists, so its destructor
    // still restores English.
    explicit InstalledTexts(Language language) { EXPECT_TRUE(texts::install(language)); }
    // Restores English in every case, so later cases and the English expectations of other tests
    // see the default texts.
    ~InstalledTexts() { texts::install(Language::English); }
    // Not copyable, so each scope restores English exactly once.
    InstalledTexts(const InstalledTexts&) = delete;
    InstalledTexts& operator=(const InstalledTexts&) = delete;
};
using namespace std::chrono_literals;

// The route every scripted reply is served on, and the request target the first test expects.
constexpr QByteArrayView kManifestPath = "/desktop-version.json";

// The Linux build's entry of the manifest; the macOS release beside it is
// always newer than anything these tests run, and must never be read.
QJsonObject manifest(const QJsonValue& version, std::optional<QJsonValue> downloadUrl = std::nullopt)
{
    // The build number stays at 42 and no test reads it; only the version and, when given,
    // downloadUrl vary.
    QJsonObject entry{{QStringLiteral("version"), version}, {QStringLiteral("build"), 42}};
    // An empty optional leaves the key out entirely, which the download cases treat differently
    // from a present null or number.
    if (downloadUrl)
        entry.insert(QStringLiteral("downloadUrl"), *downloadUrl);
    const QJsonObject macos{{QStringLiteral("version"), QStringLiteral("99.0.0")},
                            {QStringLiteral("downloadUrl"), QStringLiteral("https://dl.example/Corvandle-Mac.dmg")}};
    // The windows entry is empty, so the Linux entry is one of several platform members rather
    // than the only populated one.
    return QJsonObject{
        {QStringLiteral("linux"), entry}, {QStringLiteral("macos"), macos}, {QStringLiteral("windows"), QJsonObject{}}};
}

// A check against the loopback update site, with the build's own addresses
// pointed at it, a running version of 3.1.0 and a browser that only records.
class UpdateCheckTest : public ::testing::Test {
protected:
    // Starts from the build's real settings and swaps only the base address, so the manifest,
    // fallback download and download page addresses all land on the loopback server.
    UpdateSite site() const
    {
        BuildSettings settings = BuildSettings::fromBuild();
        settings.updateSiteBaseURL = m_server.baseUrl();
        return UpdateSite::fromSettings(settings);
    }

    // Each call builds a fresh UpdateCheck on the shared counting client. The version lambda reads
    // m_runningVersion when called, so a test may change it first, and the opener always reports
    // success. Tests pass a short timeout only to make a held reply fail quickly.
    std::unique_ptr<UpdateCheck> makeCheck(std::chrono::milliseconds timeout = UpdateCheck::kTimeout)
    {
        return std::make_unique<UpdateCheck>(
            m_http, site(), [this] { return m_runningVersion; },
            [this](const QUrl& url) {
                m_opened.append(url);
                return true;
            },
            timeout);
    }

    // Routes each GET of the manifest path to this one reply.
    void serve(ScriptedReply reply) { m_server.on("GET", kManifestPath.toByteArray(), std::move(reply)); }

    // Runs one check to its end.
    static void check(UpdateCheck& updates, bool silent = false)
    {
        updates.checkForUpdates(silent);
        // An ASSERT in a helper only returns from the helper, so a check that never ends fails the
        // test while the caller goes on to its expectations.
        ASSERT_TRUE(test::waitUntil([&] { return !updates.isCheckingUpdates(); }));
    }

    // The address the download button opens.
    QUrl downloadTarget(UpdateCheck& updates)
    {
        // Cleared first so value(0) is this call's address; if nothing was opened, value(0) yields
        // an empty QUrl.
        m_opened.clear();
        updates.openDownloadPage();
        return m_opened.value(0);
    }

    // An absolute address on the loopback server, the form the site's own fallback addresses take.
    QUrl siteUrl(const char* path) const { return m_server.url(QString::fromLatin1(path)); }

    FakeHttpServer m_server;
    // Declared before m_http so it is constructed first and can be wrapped by it.
    QtHttpClient m_client;
    // "Nothing was asked" is read from here: a request counts when it is made,
    // before the loopback server could have seen it.
    test::CountingHttpClient m_http{m_client};
    // 3.2.0 is newer than this, and 3.1 or 3.1.0 compare equal.
    QString m_runningVersion = QStringLiteral("3.1.0");
    // Each address given to the opener, in order.
    QList<QUrl> m_opened;
};

TEST_F(UpdateCheckTest, ANewerVersionIsPublishedWithItsDownload)
{
    // 3.2.0 against the running 3.1.0: the second component, 2 > 1, makes it newer, so the
    // version, the manifest's download and the available text are all set.
    serve(ScriptedReply::json(200, manifest(QStringLiteral("3.2.0"), QStringLiteral("https://dl.example/C-3.2.AppImage"))));
    auto updates = makeCheck();
    check(*updates);

    EXPECT_EQ(updates->availableUpdateVersion(), QStringLiteral("3.2.0"));
    EXPECT_EQ(updates->availableUpdateURL(), QUrl(QStringLiteral("https://dl.example/C-3.2.AppImage")));
    EXPECT_EQ(updates->updateStatusMessage(), QStringLiteral("Update available (v3.2.0)"));
    EXPECT_EQ(downloadTarget(*updates), QUrl(QStringLiteral("https://dl.example/C-3.2.AppImage")));

    // Exactly one request: a GET of the manifest path that tells caches not to answer it.
    ASSERT_EQ(m_server.requests().size(), 1);
    const test::RecordedRequest& request = m_server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/desktop-version.json");
    EXPECT_EQ(request.header("Cache-Control"), QByteArray("no-cache"));
}

// The site's manifest describes every platform's release; a Linux build is
// compared with the Linux release only and falls back to the Linux download.
TEST_F(UpdateCheckTest, ALinuxBuildReadsTheLinuxRelease)
{
    // Newer than the running 0.1.0 in both rounds, so reading the wrong platform would show up as
    // an update.
    const QJsonObject macos{{QStringLiteral("version"), QStringLiteral("3.2.0")},
                            {QStringLiteral("downloadUrl"), QStringLiteral("https://dl.example/Corvandle-Mac.dmg")}};
    // The Linux entry carries only a version, so the download falls back to the site's own Linux
    // file.
    const auto site = [&](const char* linuxVersion) {
        return QJsonObject{{QStringLiteral("macos"), macos},
                           {QStringLiteral("linux"), QJsonObject{{QStringLiteral("version"), linuxVersion}}}};
    };
    // Makes the first reply equal and the second newer.
    m_runningVersion = QStringLiteral("0.1.0");
    // Consecutive requests get these replies in turn.
    m_server.onSequence(FakeHttpServer::route("GET", kManifestPath.toByteArray()),
                        {ScriptedReply::json(200, site("0.1.0")), ScriptedReply::json(200, site("0.2.0"))});
    auto updates = makeCheck();

    check(*updates);
    EXPECT_EQ(updates->updateStatusMessage(), QStringLiteral("Up to date (v0.1.0)"));
    EXPECT_TRUE(updates->availableUpdateVersion().isEmpty());

    check(*updates);
    EXPECT_EQ(updates->availableUpdateVersion(), QStringLiteral("0.2.0"));
    EXPECT_EQ(downloadTarget(*updates), siteUrl("/linux/Corvandle.AppImage"));
}

// The status line in both languages, with each version exactly as given.
TEST_F(UpdateCheckTest, StatusTextsInBothLanguages)
{
    struct Case {
        Language language;
        QJsonObject manifest;
        int status;
        const char* expected;
    };
    // The available text puts a v before the manifest string as written, giving vv3.2.0. The
    // up-to-date text shows the running version rather than the manifest's, so 3.1 shows as
    // v3.1.0. Any 404 or 500 gives the failure text despite the newer body.
    const Case cases[] = {
        {Language::English, manifest(QStringLiteral("v3.2.0")), 200, "Update available (vv3.2.0)"},
        {Language::SimplifiedChinese, manifest(QStringLiteral("3.2.0")), 200, "发现新版本 v3.2.0"},
        {Language::English, manifest(QStringLiteral("3.1")), 200, "Up to date (v3.1.0)"},
        {Language::SimplifiedChinese, manifest(QStringLiteral("3.1.0")), 200, "已是最新版本 (v3.1.0)"},
        {Language::English, manifest(QStringLiteral("9.9.9")), 404, "Could not check for updates"},
        {Language::SimplifiedChinese, manifest(QStringLiteral("9.9.9")), 500, "检查更新失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Declared inside the loop, so English is restored after each case.
        const InstalledTexts texts(c.language);
        serve(ScriptedReply::json(c.status, c.manifest));
        // A new check per case, so no version found earlier carries over.
        auto updates = makeCheck();
        check(*updates);
        EXPECT_EQ(updates->updateStatusMessage(), QString::fromUtf8(c.expected));
    }
}

TEST_F(UpdateCheckTest, TheStartTextShowsWhileTheCheckRuns)
{
    for (const auto& [language, expected] : {std::pair{Language::English, "Checking for updates…"},
                                             std::pair{Language::SimplifiedChinese, "正在检查更新…"}}) {
        const InstalledTexts texts(language);
        m_server.clearRequests();
        // held() keeps the reply back until releaseHeld, so the check is still in flight when the
        // status is read.
        serve(ScriptedReply::json(200, manifest(QStringLiteral("3.1.0"))).held());
        auto updates = makeCheck();
        updates->checkForUpdates(false);
        // The start text is set by checkForUpdates(false) itself, before any reply arrives.
        EXPECT_TRUE(updates->isCheckingUpdates());
        EXPECT_EQ(updates->updateStatusMessage(), QString::fromUtf8(expected));
        // Released and waited for, so this round's check ends before the next round changes
        // language and replaces the object.
        ASSERT_TRUE(m_server.waitForHeld(1));
        m_server.releaseHeld();
        ASSERT_TRUE(test::waitUntil([&] { return !updates->isCheckingUpdates(); }));
    }
}

TEST_F(UpdateCheckTest, AnEqualVersionClearsTheUpdateFoundEarlier)
{
    // The first reply finds 3.2.0; the second is 3.1.0, equal to the running version.
    m_server.onSequence(FakeHttpServer::route("GET", kManifestPath.toByteArray()),
                        {ScriptedReply::json(200, manifest(QStringLiteral("3.2.0"))),
                         ScriptedReply::json(200, manifest(QStringLiteral("3.1.0")))});
    auto updates = makeCheck();
    check(*updates);
    ASSERT_EQ(updates->availableUpdateVersion(), QStringLiteral("3.2.0"));

    check(*updates);
    // An equal version empties both the found version and its address, so the download action goes
    // to the site's Linux page, not the earlier download.
    EXPECT_TRUE(updates->availableUpdateVersion().isEmpty());
    EXPECT_TRUE(updates->availableUpdateURL().isEmpty());
    EXPECT_EQ(updates->updateStatusMessage(), QStringLiteral("Up to date (v3.1.0)"));
    EXPECT_EQ(downloadTarget(*updates), siteUrl("/linux/"));
}

// Every kind of failure shows the one failure text and keeps the update found
// by the check before it.
TEST_F(UpdateCheckTest, AFailedCheckKeepsTheEarlierUpdate)
{
    struct Case {
        const char* name;
        ScriptedReply reply;
    };
    // Only a macos member, holding a Linux-shaped entry with version 4.0, so the Linux member is
    // absent while the content would otherwise be newer.
    const QJsonObject noMember{{QStringLiteral("macos"), manifest(QStringLiteral("4.0"))[QStringLiteral("linux")]}};
    // Each would be newer than 3.5.0 if it were read, so a kept 3.5.0 proves the failure path ran.
    // The cases are bad statuses, a truncated or empty body, a top-level array, a missing or
    // non-object Linux member, a missing, numeric or null version, and a dropped connection.
    const Case cases[] = {
        {"404", ScriptedReply::json(404, manifest(QStringLiteral("4.0")))},
        {"403", ScriptedReply::json(403, manifest(QStringLiteral("4.0")))},
        {"not JSON", ScriptedReply::raw(200, "{\"linux\": {\"version\": \"4.0\"")},
        {"empty body", ScriptedReply::raw(200, "")},
        {"array", ScriptedReply::json(200, QJsonArray{manifest(QStringLiteral("4.0"))})},
        {"member missing", ScriptedReply::json(200, noMember)},
        {"member not an object", ScriptedReply::json(200, QJsonObject{{QStringLiteral("linux"), QStringLiteral("4.0")}})},
        {"version missing", ScriptedReply::json(200, QJsonObject{{QStringLiteral("linux"), QJsonObject{}}})},
        {"version a number", ScriptedReply::json(200, manifest(4.0))},
        {"version null", ScriptedReply::json(200, manifest(QJsonValue::Null))},
        {"connection dropped", ScriptedReply::dropped()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first check finds 3.5.0 with no downloadUrl; the second gets the failing reply.
        m_server.onSequence(FakeHttpServer::route("GET", kManifestPath.toByteArray()),
                            {ScriptedReply::json(200, manifest(QStringLiteral("3.5.0"))), c.reply});
        auto updates = makeCheck();
        check(*updates);
        ASSERT_EQ(updates->availableUpdateVersion(), QStringLiteral("3.5.0"));

        check(*updates);
        EXPECT_EQ(updates->updateStatusMessage(), QStringLiteral("Could not check for updates"));
        EXPECT_EQ(updates->availableUpdateVersion(), QStringLiteral("3.5.0"));
        // The kept address is the site's fallback because the first manifest named no download.
        EXPECT_EQ(updates->availableUpdateURL(), siteUrl("/linux/Corvandle.AppImage"));
    }
}

// A silent check reports only a newer version.
TEST_F(UpdateCheckTest, ASilentCheckShowsOnlyANewerVersion)
{
    struct Case {
        const char* name;
        ScriptedReply reply;
        const char* expected;
    };
    // 3.1.1 beats 3.1.0 on the third component; the equal and failed cases both leave the status
    // empty.
    const Case cases[] = {
        {"newer", ScriptedReply::json(200, manifest(QStringLiteral("3.1.1"))), "Update available (v3.1.1)"},
        {"equal", ScriptedReply::json(200, manifest(QStringLiteral("3.1.0"))), ""},
        {"failed", ScriptedReply::json(503, QJsonObject{}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.reply);
        auto updates = makeCheck();
        updates->checkForUpdates(true);
        // The silent check sets no start text.
        EXPECT_TRUE(updates->updateStatusMessage().isEmpty()) << "no start text";
        ASSERT_TRUE(test::waitUntil([&] { return !updates->isCheckingUpdates(); }));
        EXPECT_EQ(updates->updateStatusMessage(), QString::fromUtf8(c.expected));
    }
}

// Only an absolute https address from the manifest is ever opened; the
// site's own download stands in when the manifest names none.
TEST_F(UpdateCheckTest, TheDownloadButtonOpensOnlyASecureAddress)
{
    struct Case {
        const char* name;
        std::optional<QJsonValue> downloadUrl;
        QUrl expected;
    };
    // Only the https case is opened as given, percent-encoding kept. An absent, numeric or null
    // downloadUrl falls back to the site's Linux file. Any string that is not a valid, absolute
    // https address with a host sends the button to the Linux page instead.
    const Case cases[] = {
        {"https", QStringLiteral("https://dl.example/C%203.2.AppImage?arch=x86_64"),
         QUrl(QStringLiteral("https://dl.example/C%203.2.AppImage?arch=x86_64"))},
        {"absent", std::nullopt, siteUrl("/linux/Corvandle.AppImage")},
        {"not text", QJsonValue(7), siteUrl("/linux/Corvandle.AppImage")},
        {"null", QJsonValue(QJsonValue::Null), siteUrl("/linux/Corvandle.AppImage")},
        {"plain http", QStringLiteral("http://dl.example/C.AppImage"), siteUrl("/linux/")},
        {"file", QStringLiteral("file:///home/user/.bashrc"), siteUrl("/linux/")},
        {"javascript", QStringLiteral("javascript:alert(1)"), siteUrl("/linux/")},
        {"no host", QStringLiteral("https:///C.AppImage"), siteUrl("/linux/")},
        {"relative", QStringLiteral("/downloads/C.AppImage"), siteUrl("/linux/")},
        {"not a URL", QStringLiteral("https://dl example/%zz"), siteUrl("/linux/")},
        {"unencoded space", QStringLiteral("https://dl.example/C 3.2.AppImage"), siteUrl("/linux/")},
        {"empty", QStringLiteral(""), siteUrl("/linux/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(ScriptedReply::json(200, manifest(QStringLiteral("3.2.0"), c.downloadUrl)));
        auto updates = makeCheck();
        check(*updates);
        // The version is found in every case, so only the address differs.
        EXPECT_EQ(updates->availableUpdateVersion(), QStringLiteral("3.2.0"));
        EXPECT_EQ(downloadTarget(*updates), c.expected);
    }
}

TEST_F(UpdateCheckTest, WithoutAnUpdateTheDownloadPageOpens)
{
    // With no check ever run, the button opens the site's Linux page and nothing is sent.
    auto updates = makeCheck();
    EXPECT_EQ(downloadTarget(*updates), siteUrl("/linux/"));
    EXPECT_EQ(m_http.sentCount(), 0);
}

// No cache answers a second check, however long the server says its answer lasts.
TEST_F(UpdateCheckTest, EveryCheckAsksTheServer)
{
    // A day-long max-age would let a cache answer the second check; two requests at the server
    // show that none did.
    serve(ScriptedReply::json(200, manifest(QStringLiteral("3.1.0"))).withHeader("Cache-Control", "max-age=86400"));
    auto updates = makeCheck();
    check(*updates);
    check(*updates);
    ASSERT_EQ(m_server.requests().size(), 2);
    for (const test::RecordedRequest& request : m_server.requests())
        EXPECT_EQ(request.header("cache-control"), QByteArray("no-cache"));
}

TEST_F(UpdateCheckTest, AServerThatNeverAnswersEndsInTheFailureText)
{
    serve(ScriptedReply::json(200, manifest(QStringLiteral("3.2.0"))).held());
    // 200ms instead of the default, so the held reply trips the timeout within the wait; the
    // version stays empty because nothing was read.
    auto updates = makeCheck(200ms);
    check(*updates);
    EXPECT_EQ(updates->updateStatusMessage(), QStringLiteral("Could not check for updates"));
    EXPECT_TRUE(updates->availableUpdateVersion().isEmpty());
}

TEST_F(UpdateCheckTest, ACheckAskedForWhileOneRunsIsIgnored)
{
    serve(ScriptedReply::json(200, manifest(QStringLiteral("3.2.0"))).held());
    auto updates = makeCheck();
    int startedChecks = 0;
    // Counts only changes into the checking state, so a second started check would make it 2.
    QObject::connect(updates.get(), &UpdateCheck::isCheckingUpdatesChanged, [&] {
        if (updates->isCheckingUpdates())
            ++startedChecks;
    });
    updates->checkForUpdates(true);
    ASSERT_TRUE(m_server.waitForHeld(1));
    // Asked while the silent check is held at the server; it must neither send a request nor set
    // the start text.
    updates->checkForUpdates(false);
    EXPECT_TRUE(updates->updateStatusMessage().isEmpty()) << "the ignored check shows no start text";

    m_server.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return !updates->isCheckingUpdates(); }));
    EXPECT_EQ(m_server.requests().size(), 1);
    // One request and one start. The final text still shows the update because a silent check
    // reports a newer version.
    EXPECT_EQ(startedChecks, 1);
    EXPECT_EQ(updates->updateStatusMessage(), QStringLiteral("Update available (v3.2.0)"));
}

// A site address that makes no request ends the check at once, never leaving
// the start text on screen.
TEST_F(UpdateCheckTest, ACheckThatCannotBeMadeShowsTheFailureText)
{
    UpdateSite broken = site();
    // With an empty manifest address no request can be made.
    broken.manifestURL = QUrl();
    // Built directly, with the default timeout and a fixed running version, bypassing the
    // fixture's recorder.
    UpdateCheck updates(m_http, broken, [] { return QStringLiteral("3.1.0"); }, [](const QUrl&) { return true; });
    check(updates);
    EXPECT_EQ(updates.updateStatusMessage(), QStringLiteral("Could not check for updates"));
    // Nothing reached the counting client, so the failure came before any request.
    EXPECT_EQ(m_http.sentCount(), 0);
}

TEST_F(UpdateCheckTest, TheCheckMayBeDestroyedWhileItWaits)
{
    serve(ScriptedReply::json(200, manifest(QStringLiteral("3.2.0"))).held());
    auto updates = makeCheck();
    updates->checkForUpdates(false);
    ASSERT_TRUE(m_server.waitForHeld(1));
    // Destroyed while the request is still held at the server.
    updates.reset();
    m_server.releaseHeld();
    // The reply arrives for a check that is gone; nothing may touch it.
    test::waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(m_server.requests().size(), 1);
}

TEST(VersionComponents, ParsesLikeTheManifestsWrite)
{
    struct Case {
        const char* text;
        QList<qint64> components;
    };
    // Spaces and any run of v or V at the ends are dropped, and empty pieces between dots vanish.
    // Each piece keeps only its leading ASCII digits, so 0-beta gives 0 and 2-rc1 gives 2. A piece
    // with no leading digit, such as beta, a tab-prefixed piece or a fullwidth digit, counts as 0.
    // So does a number beyond the qint64 maximum of 9223372036854775807.
    const Case cases[] = {
        {"3.2.0", {3, 2, 0}},
        {" v3.2 V ", {3, 2}},
        {"Vv 3.10.0", {3, 10, 0}},
        {"3..1", {3, 1}},
        {".3.1.", {3, 1}},
        {"3.2.0-beta", {3, 2, 0}},
        {"2-rc1.5", {2, 5}},
        {"beta.4", {0, 4}},
        {"\t3.2", {0, 2}},
        {"9223372036854775807.1", {9223372036854775807LL, 1}},
        {"9223372036854775808.1", {0, 1}},
        {"99999999999999999999999.7", {0, 7}},
        {"３.2", {0, 2}},
        {"", {}},
        {"vvv", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseVersionComponents(QString::fromUtf8(c.text)), c.components) << c.text;
}

TEST(VersionComponents, ComparesComponentByComponent)
{
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"3.2", "3.1.9", true},
        {"3.1.9", "3.2", false},
        {"3.1", "3.1.0", false},
        {"3.1.0", "3.1", false},
        {"v3.10.0", "3.9.9", true},
        {"3.2.0-beta", "3.2.0", false},
        {"3.2.0", "3.2.0-beta", false},
        {"3.1.0.1", "3.1", true},
        {"3..1", "3.1", false},
        {"99999999999999999999.0", "1.0", false},
        {"1", "", true},
        {"", "0.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isVersion(QString::fromUtf8(c.candidate), QString::fromUtf8(c.current)), c.newer)
            << c.candidate << " vs " << c.current;
}

} // namespace
} // namespace corvandle::integration
