// The recording row actions: what they copy and open, the library's choices between
// file and folder, and the freedesktop implementation against a file manager on the
// session bus, Qt's URL handlers and the offscreen clipboard.

#include "library/FreedesktopDesktopActions.h"
#include "library/MacSyncCoordinator.h"
#include "library/RecordingRowActions.h"
#include "support/FakeDesktopActions.h"
#include "support/FakeFileManager.h"
#include "support/FakeRecordingDelivery.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace corvandle;
using namespace corvandle::library;
using corvandle::test::FakeDesktopActions;
using corvandle::test::FakeFileManager;
using corvandle::test::FakeRecordingDelivery;
using corvandle::test::ScopedEnvironment;
using corvandle::test::waitUntil;
using Call = FakeDesktopActions::Call;

namespace {

// Base address of the web app; teamWebPageURL and the library's row-action targets both build team
// pages under it, so every expected address below starts with it.
const QUrl kWebApp(QStringLiteral("https://app.corvandle.example"));

// Builds a synced recording that has a fixed title and start time and a fresh id on each call.
// Only the destination, transcript, notes, remote id and audio file name vary, and these are what
// the row actions read.
MacRecordingItem recording(MacSyncDestination destination = MacSyncDestination::personalICloud(),
                           std::optional<QString> transcript = {}, QList<MacLiveNote> notes = {},
                           std::optional<QString> remoteID = {}, QString audioFileName = QStringLiteral("take.m4a"))
{
    return MacRecordingItem(QUuid::createUuid(), QStringLiteral("Weekly"),
                            QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC), 120.0, std::move(audioFileName),
                            std::move(destination), std::nullopt, std::nullopt, true, true, std::move(transcript), {},
                            std::move(notes), MacSyncState::synced, std::nullopt, std::move(remoteID));
}

// Only the elapsed seconds and the text show up in the copied text; the id and timestamp are
// filled in so the note is complete.
MacLiveNote note(double elapsedSeconds, QString text)
{
    return MacLiveNote{QUuid::createUuid(), elapsedSeconds, std::move(text), QDateTime::currentDateTimeUtc()};
}

// Records the addresses QDesktopServices is asked to open for one scheme, instead of
// starting a program.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Registers this object for the scheme, so QDesktopServices::openUrl calls the open slot and
    // starts no program.
    explicit UrlRecorder(const QString& scheme) : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Unregisters on destruction so the handler does not outlive the object that receives its
    // calls.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    QList<QUrl> opened;

public slots:
    // Addresses are appended in the order they arrive, so tests can compare both the count and the
    // order.
    void open(const QUrl& url) { opened.append(url); }

private:
    QString m_scheme;
};

} // namespace

// The cases show the rules: the transcript is trimmed and dropped if blank, then a blank line,
// then one "[time] text" line per note; with no text at all the result is nullopt. Times come from
// formatDuration, so 75.9 s truncates to [01:15] and 3725 s gains hours as [1:02:05]. A note whose
// text is only whitespace becomes "Bookmark"; other note text keeps its spaces.
TEST(RecordingRowActionsTest, CopiedNotesText)
{
    const struct {
        const char* name;
        std::optional<QString> transcript;
        QList<MacLiveNote> notes;
        std::optional<QString> copied;
    } cases[] = {
        {"nothing", std::nullopt, {}, std::nullopt},
        {"blank transcript", QStringLiteral(" \n\t "), {}, std::nullopt},
        {"transcript alone, trimmed", QStringLiteral("  Hi  "), {}, QStringLiteral("Hi")},
        {"a note and a bookmark", std::nullopt, {note(75.9, "Hello"), note(3725, "")},
         QStringLiteral("[01:15] Hello\n[1:02:05] Bookmark")},
        {"transcript, empty line, notes", QStringLiteral("  Hi  "), {note(0, "a"), note(61, "b")},
         QStringLiteral("Hi\n\n[00:00] a\n[01:01] b")},
        {"blank transcript with notes", QStringLiteral("   "), {note(5, "a")}, QStringLiteral("[00:05] a")},
        {"note text kept as typed; a blank one is a bookmark", std::nullopt, {note(1, "  x  "), note(2, " \n ")},
         QStringLiteral("[00:01]   x  \n[00:02] Bookmark")},
    };
    // SCOPED_TRACE labels each failure with its case name, because the loop runs every case inside
    // one test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(copiedNotesText(recording(MacSyncDestination::personalICloud(), c.transcript, c.notes)), c.copied);
    }
}

// A team recording with a web app address gets the /team/ page with teamId and, if the remote id
// is non-empty, recordingId. A trailing slash on the base gives no double slash. A personal
// destination or an empty base gives nullopt.
TEST(RecordingRowActionsTest, TeamWebPageAddress)
{
    const MacSyncDestination t7 = MacSyncDestination::team(QStringLiteral("T7"), QStringLiteral("Sales"));
    const struct {
        const char* name;
        QUrl webApp;
        MacSyncDestination destination;
        std::optional<QString> remoteID;
        std::optional<QByteArray> address;
    } cases[] = {
        {"team and recording", kWebApp, t7, QStringLiteral("R9"),
         QByteArray("https://app.corvandle.example/team/?teamId=T7&recordingId=R9")},
        {"empty recording id", kWebApp, t7, QString(), QByteArray("https://app.corvandle.example/team/?teamId=T7")},
        {"no recording id", kWebApp, t7, std::nullopt, QByteArray("https://app.corvandle.example/team/?teamId=T7")},
        {"base with a slash", QUrl(QStringLiteral("https://app.corvandle.example/")), t7, QStringLiteral("R9"),
         QByteArray("https://app.corvandle.example/team/?teamId=T7&recordingId=R9")},
        // Ids are query values: none can add a parameter, end the query or change the page.
        {"ids that would change the address", kWebApp,
         MacSyncDestination::team(QStringLiteral("T7&admin=1#x"), QStringLiteral("Sales")),
         QStringLiteral("R 9/../?q=%41"),
         QByteArray("https://app.corvandle.example/team/?teamId=T7%26admin%3D1%23x&recordingId=R%209%2F..%2F%3Fq%3D%2541")},
        {"non-ASCII id", kWebApp, MacSyncDestination::team(QStringLiteral("销售"), QStringLiteral("Sales")),
         std::nullopt, QByteArray("https://app.corvandle.example/team/?teamId=%E9%94%80%E5%94%AE")},
        {"personal cloud", kWebApp, MacSyncDestination::personalICloud(), QStringLiteral("R9"), std::nullopt},
        {"no web app address", QUrl(), t7, QStringLiteral("R9"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QUrl> page = teamWebPageURL(c.webApp, recording(c.destination, {}, {}, c.remoteID));
        // The ASSERT stops the case before the optional is dereferenced when presence does not
        // match.
        ASSERT_EQ(page.has_value(), c.address.has_value());
        if (page) {
            // toEncoded compares exact bytes, so this checks that &, =, #, space, / and % inside
            // the ids are percent-encoded; for example, "%41" must become "%2541" so it is not
            // read back as "A".
            EXPECT_EQ(page->toEncoded(), *c.address);
            // Decoding the query must give back the exact team id, including the escaped and
            // non-ASCII ones, so the encoding loses nothing.
            const QUrlQuery query(*page);
            EXPECT_EQ(query.queryItemValue("teamId", QUrl::FullyDecoded), c.destination.teamID());
        }
    }
}

// The library's row actions on real folders, with the desktop recorded.
class LibraryRowActionsTest : public testing::Test {
protected:
    // m_home is declared first so its path exists when m_dataHome sets XDG_DATA_HOME, and both
    // come before m_library, so the variable is already set when the library is built.
    QTemporaryDir m_home;
    ScopedEnvironment m_dataHome{"XDG_DATA_HOME", QFile::encodeName(m_home.path())};
    // The fixture keeps a shared reference so it can read the calls the library makes through the
    // same object.
    std::shared_ptr<FakeDesktopActions> m_desktop = std::make_shared<FakeDesktopActions>();
    // RowActionTargets sends every reveal, open and copy to the fake desktop and builds team pages
    // under kWebApp.
    MacSyncCoordinator m_library{std::make_shared<FakeRecordingDelivery>(), MacSyncCoordinator::CaptureRecovery(),
                                 MacSyncCoordinator::RowActionTargets{m_desktop, kWebApp}};

    // This is the path where the library looks for a recording's audio file with this name.
    QString audioPath(const QString& name) const { return m_library.audioDirectory() + '/' + name; }
};

// Each call follows one branch in turn: a file that exists is revealed by its full path, a missing
// file falls back to the recordings folder, and a name with ".." also gets only the folder.
TEST_F(LibraryRowActionsTest, RevealShowsTheFileOrElseTheRecordingsFolder)
{
    // This creates an empty audio file so the first reveal finds it on disk.
    QFile audio(audioPath("take.m4a"));
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.close();

    m_library.revealInFinder(recording());
    ASSERT_TRUE(audio.remove());
    m_library.revealInFinder(recording());
    // A name that is not a plain file name never leads out of the folder.
    m_library.revealInFinder(recording(MacSyncDestination::personalICloud(), {}, {}, {}, "../take.m4a"));

    // The order matters: it shows the first call saw the file and the second ran after the file
    // was removed.
    EXPECT_EQ(m_desktop->calls, (QList<Call>{{Call::Kind::RevealFile, audioPath("take.m4a")},
                                             {Call::Kind::OpenFolder, m_library.audioDirectory()},
                                             {Call::Kind::OpenFolder, m_library.audioDirectory()}}));
    // The recordings folder is CorvandleMac/Recordings under the data home.
    EXPECT_TRUE(m_library.audioDirectory().endsWith("/CorvandleMac/Recordings"));
}

// The personal recording makes no call at all; the team recording opens the same address that
// teamWebPageURL builds.
TEST_F(LibraryRowActionsTest, TheWebPageOpensForTeamRecordingsOnly)
{
    m_library.openTeamWebPage(recording());
    m_library.openTeamWebPage(recording(MacSyncDestination::team("T7", "Sales"), {}, {}, QStringLiteral("R9")));
    EXPECT_EQ(m_desktop->calls, (QList<Call>{{Call::Kind::OpenUrl,
                                              "https://app.corvandle.example/team/?teamId=T7&recordingId=R9"}}));
}

// A whitespace-only transcript has no copied text, so the clipboard is not touched; " Hi " is
// copied trimmed.
TEST_F(LibraryRowActionsTest, CopyLeavesTheClipboardAloneWhenThereIsNothingToCopy)
{
    m_library.copyNotesToPasteboard(recording(MacSyncDestination::personalICloud(), QStringLiteral("   ")));
    EXPECT_TRUE(m_desktop->calls.isEmpty());
    m_library.copyNotesToPasteboard(recording(MacSyncDestination::personalICloud(), QStringLiteral(" Hi ")));
    EXPECT_EQ(m_desktop->calls, (QList<Call>{{Call::Kind::SetClipboardText, "Hi"}}));
}

// With a file manager on the session bus, revealFile asks it to show the file as one fully encoded
// file URI with an empty startup id. Without one, it opens the parent folder through
// QDesktopServices, and UrlRecorder catches that.
TEST(FreedesktopDesktopActionsTest, RevealAsksTheFileManagerAndOpensTheFolderWhenNoneAnswers)
{
    QTemporaryDir folder;
    const QString file = folder.path() + "/a take #1.m4a";
    UrlRecorder folders(QStringLiteral("file"));
    FreedesktopDesktopActions desktop;

    {
        // The fake file manager is scoped to this block, so it has left the bus before the second
        // reveal.
        FakeFileManager fileManager;
        ASSERT_TRUE(fileManager.start());
        desktop.revealFile(file);
        // The bus call is asynchronous, so the test polls until the fake has recorded it.
        ASSERT_TRUE(waitUntil([&] { return !fileManager.showItemsCalls().isEmpty(); }));
        EXPECT_EQ(fileManager.showItemsCalls().first().uris, QStringList({QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)}));
        // The space and "#" must be encoded; an unescaped "#" would start a URL fragment and cut
        // the file name short.
        EXPECT_EQ(fileManager.showItemsCalls().first().uris.first(), "file://" + folder.path() + "/a%20take%20%231.m4a");
        EXPECT_EQ(fileManager.showItemsCalls().first().startupId, QString());
        EXPECT_TRUE(folders.opened.isEmpty());
    }

    // No file manager on the bus: the folder holding the file opens.
    desktop.revealFile(file);
    // The fallback does not happen at once either, so the test polls for it.
    ASSERT_TRUE(waitUntil([&] { return !folders.opened.isEmpty(); }));
    EXPECT_EQ(folders.opened, QList<QUrl>({QUrl::fromLocalFile(folder.path())}));
}

// Both go through QDesktopServices: the page is passed through with its %26 kept, and the folder
// path becomes a file URL.
TEST(FreedesktopDesktopActionsTest, OpensAddressesAndFoldersThroughTheDesktop)
{
    UrlRecorder pages(QStringLiteral("https"));
    UrlRecorder folders(QStringLiteral("file"));
    FreedesktopDesktopActions desktop;
    const QUrl page(QStringLiteral("https://app.corvandle.example/team/?teamId=T7%26x"));
    desktop.openUrl(page);
    desktop.openFolder(QStringLiteral("/tmp/Recordings"));
    // These are checked right after the calls, so both must reach their handlers synchronously.
    EXPECT_EQ(pages.opened, QList<QUrl>({page}));
    EXPECT_EQ(folders.opened, QList<QUrl>({QUrl::fromLocalFile(QStringLiteral("/tmp/Recordings"))}));
}

// The clipboard's earlier text is replaced, and the text is set as plain text only, so tags stay
// literal and no HTML is offered to paste targets.
TEST(FreedesktopDesktopActionsTest, CopyReplacesTheClipboardWithPlainText)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("earlier"));
    FreedesktopDesktopActions desktop;
    desktop.setClipboardText(QStringLiteral("Hi\n\n[00:05] <b>a</b>"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("Hi\n\n[00:05] <b>a</b>"));
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->hasHtml());
}

#include "RecordingRowActionsTest.moc"
