/*
 * Tests the installer that offers to copy a running AppImage into the home Applications folder and
 * relaunch it from there. The first part checks the pure location rules and how locations are read
 * from the environment. The fixture then runs real moves on a temporary home whose name holds
 * shell-special characters, with a marker script as the program, checking the copy, its
 * permissions, the trashing of an earlier copy, the relaunch, the quit callback, and failure texts
 * in English and Chinese. The last part checks the home trash and the quit request sent over the
 * session bus to another instance.
 */
#include "integration/MoveToApplicationsInstaller.h"

#include "common/InstanceBus.h"
#include "integration/DBusQuitReceiver.h"
#include "integration/DBusQuitRequest.h"
#include "integration/HomeTrash.h"
#include "support/AwaitTask.h"
#include "support/FakeMoveAlerts.h"
#include "support/ScopedEnvironment.h"
#include "support/SmallFileSystem.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace corvandle::integration {
namespace {

using test::FakeMoveAlerts;
using test::ScopedEnvironment;

// ---------------------------------------------------------------------------
// The offer rule

InstallLocations annsLocations(const char* appImage)
{
    // Fields in order: program path, home folder, a downloads folder with a non-ASCII name, and
    // temporary folders, one given with a trailing slash.
    return {QString::fromUtf8(appImage), QStringLiteral("/home/ann"), QStringLiteral("/home/ann/Téléchargements"),
            {QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/run/user/1000/tmp/")}};
}

TEST(MoveOffer, IsMadeOnlyForAnAppImageInATemporaryPlace)
{
    struct Case {
        const char* appImage;
        bool offered;
    };
    // Folders match by whole path components, so "/tmp" does not cover "/tmpfiles"; build-output
    // folders are never offered even inside temporary places, and an Applications folder nested
    // inside the downloads folder still counts as a download.
    const Case cases[] = {
        {"", false}, // not an AppImage: a build tree or a distribution package
        {"/media/ann/USB STICK/Corvandle.AppImage", true},
        {"/run/media/ann/disk/Corvandle.AppImage", true},
        {"/tmp/Corvandle.AppImage", true},
        {"/var/tmp/unpacked/Corvandle.AppImage", true},
        {"/run/user/1000/tmp/Corvandle.AppImage", true},
        {"/home/ann/Téléchargements/Corvandle.AppImage", true},
        {"/home/ann/Téléchargements/old/Applications/Corvandle.AppImage", true},
        {"/home/ann/Downloads/Corvandle.AppImage", false}, // not the user's Downloads folder
        {"/home/ann/Téléchargements2/Corvandle.AppImage", false},
        {"/tmpfiles/Corvandle.AppImage", false},
        {"/mediathek/Corvandle.AppImage", false},
        {"/opt/Corvandle.AppImage", false},
        {"/home/ann/bin/Corvandle.AppImage", false},
        {"/home/ann/Applications/Corvandle.AppImage", false},
        {"/home/ann/Applications/Old/Corvandle.AppImage", false},
        {"/home/ann/Téléchargements/DerivedData/Corvandle.AppImage", false},
        {"/tmp/Build/Products/Corvandle.AppImage", false},
        {"/media/ann/USB/project/Build/Products/Corvandle.AppImage", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isRunningFromTemporaryLocation(annsLocations(c.appImage)), c.offered) << c.appImage;
}

TEST(MoveOffer, InstalledMeansUnderTheHomeApplicationsFolder)
{
    struct Case {
        const char* appImage;
        bool installed;
    };
    // Paths are normalized before the check: "./sub/.." and "//" collapse away, "/../" leaves the
    // folder, and the folder itself is not an installed program.
    const Case cases[] = {
        {"/home/ann/Applications/Corvandle.AppImage", true},
        {"/home/ann/Applications/./sub/../Corvandle.AppImage", true},
        {"/home/ann//Applications/Corvandle.AppImage", true},
        {"/home/ann/Applications", false},
        {"/home/ann/ApplicationsOld/Corvandle.AppImage", false},
        {"/home/ann/Applications/../Corvandle.AppImage", false},
        {"/Applications/Corvandle.AppImage", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isInstalledInApplicationsFolder(annsLocations(c.appImage)), c.installed) << c.appImage;
}

// A Downloads folder pointed at the home folder is switched off; it must not
// make every program under the home folder a download.
TEST(MoveOffer, ADownloadsFolderThatIsTheHomeFolderOffersNothing)
{
    InstallLocations locations = annsLocations("/home/ann/Corvandle.AppImage");
    locations.downloadsFolder = QStringLiteral("/home/ann/");
    // With downloads equal to home, a program directly in the home folder is not offered.
    EXPECT_FALSE(isRunningFromTemporaryLocation(locations));
}

TEST(MoveOffer, LocationsComeFromTheEnvironment)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString downloads = home.path() + QStringLiteral("/Téléchargements");
    QDir().mkpath(home.path() + QStringLiteral("/config"));
    QFile dirs(home.path() + QStringLiteral("/config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // $HOME inside the file must be expanded to the HOME set below for the downloads folder to
    // match.
    dirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
    dirs.close();
    ScopedEnvironment homeVariable("HOME", home.path().toUtf8());
    ScopedEnvironment config("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    const QString scratch = home.path() + QStringLiteral("/scratch");
    ASSERT_TRUE(QDir().mkpath(scratch));
    // The trailing slash is given on purpose; the folder comes back canonical and without it,
    // ahead of "/tmp" and "/var/tmp".
    ScopedEnvironment tmp("TMPDIR", (scratch + u'/').toUtf8());

    {
        ScopedEnvironment appImage("APPIMAGE", std::nullopt);
        const InstallLocations unset = InstallLocations::fromEnvironment();
        // With APPIMAGE unset the path is empty, and the offer rule then declines.
        EXPECT_TRUE(unset.appImagePath.isEmpty());
        EXPECT_FALSE(isRunningFromTemporaryLocation(unset));
    }
    ScopedEnvironment appImage("APPIMAGE", (downloads + QStringLiteral("/Corvandle.AppImage")).toUtf8());
    const InstallLocations locations = InstallLocations::fromEnvironment();
    EXPECT_EQ(locations.appImagePath, downloads + QStringLiteral("/Corvandle.AppImage"));
    EXPECT_EQ(locations.downloadsFolder, downloads);
    EXPECT_EQ(locations.installedPath(), home.path() + QStringLiteral("/Applications/Corvandle.AppImage"));
    EXPECT_EQ(locations.temporaryFolders,
              (QStringList{QFileInfo(scratch).canonicalFilePath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp")}));
    EXPECT_TRUE(isRunningFromTemporaryLocation(locations));
}

// ---------------------------------------------------------------------------
// The move, on temporary folders standing in for the real ones

// A program that writes where it was started from and how many arguments it
// got, so the test sees the relaunch.
QByteArray markerProgram()
{
    // Writes to a ".part" file and renames it, so a test polling for the marker never reads a
    // half-written record.
    return "#!/bin/sh\n"
           "printf '%s\\n%s\\n' \"$0\" \"$#\" > \"$CORVANDLE_TEST_RELAUNCH_MARKER.part\"\n"
           "mv \"$CORVANDLE_TEST_RELAUNCH_MARKER.part\" \"$CORVANDLE_TEST_RELAUNCH_MARKER\"\n";
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // False when the file cannot be opened, the write is short, or the flush fails.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // Missing or unreadable files read as empty, so content comparisons fail instead of aborting.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class MoveToApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(writeFile(source(), markerProgram()));
        // Owner-only permissions on the source; the first move test expects execute for user,
        // group and others on the copy.
        ASSERT_TRUE(QFile::setPermissions(source(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QString path(const QString& relative) const { return m_root.path() + u'/' + relative; }
    // A home folder whose name a shell would take apart.
    QString home() const { return path(QStringLiteral("home of Ann 'quoted' \"twice\" $HOME `x`")); }
    QString downloads() const { return home() + QStringLiteral("/Downloads"); }
    QString source() const { return downloads() + QStringLiteral("/Corvandle.AppImage"); }
    QString applications() const { return home() + QStringLiteral("/Applications"); }
    QString destination() const { return applications() + QStringLiteral("/Corvandle.AppImage"); }
    QString marker() const { return path(QStringLiteral("relaunched")); }

    // No temporary folders: the source is offered only because it lies in the downloads folder.
    InstallLocations locations() const { return {source(), home(), downloads(), {}}; }

    std::unique_ptr<MoveToApplicationsInstaller> makeInstaller(QDBusConnection bus = QDBusConnection::sessionBus())
    {
        // The quit callback only counts, so a successful move does not end the test process.
        return std::make_unique<MoveToApplicationsInstaller>(locations(), m_alerts, bus, [this] { ++m_quits; });
    }

    bool offerAndMove(MoveToApplicationsInstaller& installer)
    {
        return test::awaitTask(installer.offerMoveToApplicationsIfNeeded());
    }

    // The relaunched program's record: where it ran from and its argument count.
    QStringList waitForRelaunch() const
    {
        // Empty list when the marker never appears, which makes the comparison fail.
        if (!test::waitUntil([&] { return QFile::exists(marker()); }))
            return {};
        return QString::fromUtf8(readFile(marker())).split(u'\n', Qt::SkipEmptyParts);
    }

    QStringList applicationsEntries() const
    {
        return QDir(applications()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_root;
    // English by default; failure tests override it per language.
    ScopedEnvironment m_language{"LANGUAGE", QByteArray("en_US")};
    // The trash is created under the temporary folder's "data" folder.
    ScopedEnvironment m_trash{"XDG_DATA_HOME", (m_root.path() + QStringLiteral("/data")).toUtf8()};
    ScopedEnvironment m_marker{"CORVANDLE_TEST_RELAUNCH_MARKER", (m_root.path() + QStringLiteral("/relaunched")).toUtf8()};
    FakeMoveAlerts m_alerts;
    int m_quits = 0;
};

TEST_F(MoveToApplicationsTest, AnAcceptedMoveInstallsAnIdenticalProgramAndRelaunchesIt)
{
    m_alerts.acceptMove = true;
    auto installer = makeInstaller();
    EXPECT_TRUE(offerAndMove(*installer));

    ASSERT_EQ(m_alerts.offers.size(), 1);
    EXPECT_EQ(m_alerts.offers[0].title, QStringLiteral("Move Corvandle to Applications?"));
    // Single "&" in the offer text; the message box doubles it when showing it.
    EXPECT_EQ(m_alerts.offers[0].moveButton, QStringLiteral("Move to Applications & Relaunch"));
    EXPECT_TRUE(m_alerts.failures.isEmpty());

    EXPECT_EQ(readFile(destination()), markerProgram());
    const QFileInfo installed(destination());
    EXPECT_TRUE(installed.isExecutable());
    EXPECT_EQ(installed.permissions() & (QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther),
              QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
    // A leftover temporary file would appear as a second entry.
    EXPECT_EQ(applicationsEntries(), QStringList{QStringLiteral("Corvandle.AppImage")}) << "no temporary file left";
    EXPECT_EQ(readFile(source()), markerProgram()) << "the original stays where it was";

    // Started from the installed file, path intact, with no arguments at all.
    EXPECT_EQ(waitForRelaunch(), (QStringList{destination(), QStringLiteral("0")}));
    EXPECT_EQ(m_quits, 1);
}

TEST_F(MoveToApplicationsTest, AnEarlierCopyGoesToTheTrash)
{
    ASSERT_TRUE(writeFile(destination(), "earlier version"));
    m_alerts.acceptMove = true;
    auto installer = makeInstaller();
    EXPECT_TRUE(offerAndMove(*installer));

    EXPECT_EQ(readFile(destination()), markerProgram());
    const QString trash = path(QStringLiteral("data/Trash"));
    // Trash layout: the file under "files" and its record under "info" with a ".trashinfo" suffix.
    EXPECT_EQ(readFile(trash + QStringLiteral("/files/Corvandle.AppImage")), "earlier version");
    const QByteArray info = readFile(trash + QStringLiteral("/info/Corvandle.AppImage.trashinfo"));
    EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.toStdString();
    EXPECT_EQ(waitForRelaunch().value(0), destination());
}

// Without a trash to move it to, the earlier copy is removed and the move goes on.
TEST_F(MoveToApplicationsTest, WithoutATrashTheEarlierCopyIsRemoved)
{
    // A plain file where the data folder should be makes it impossible to create the trash.
    ASSERT_TRUE(writeFile(path(QStringLiteral("data")), "a file where the data folder should be"));
    ASSERT_TRUE(writeFile(destination(), "earlier version"));
    m_alerts.acceptMove = true;
    auto installer = makeInstaller();
    EXPECT_TRUE(offerAndMove(*installer));

    EXPECT_EQ(readFile(destination()), markerProgram());
    EXPECT_EQ(applicationsEntries(), QStringList{QStringLiteral("Corvandle.AppImage")});
    // The earlier copy must have been deleted rather than moved somewhere else.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("files/Corvandle.AppImage"))) << "moved beside the program instead";
    EXPECT_EQ(waitForRelaunch().value(0), destination());
}

TEST_F(MoveToApplicationsTest, ADeclinedOrUnneededOfferChangesNothing)
{
    m_alerts.acceptMove = false;
    auto installer = makeInstaller();
    EXPECT_FALSE(offerAndMove(*installer));
    // Declining still shows exactly one offer.
    EXPECT_EQ(m_alerts.offers.size(), 1);

    InstallLocations installed = locations();
    installed.appImagePath = destination();
    MoveToApplicationsInstaller noOffer(installed, m_alerts, QDBusConnection::sessionBus(), [this] { ++m_quits; });
    EXPECT_FALSE(test::awaitTask(noOffer.offerMoveToApplicationsIfNeeded()));
    // An already installed program is given no offer.
    EXPECT_EQ(m_alerts.offers.size(), 1) << "nothing offered for an installed program";

    // Neither answer creates the Applications folder.
    EXPECT_FALSE(QFileInfo::exists(applications()));
    EXPECT_TRUE(m_alerts.failures.isEmpty());
    EXPECT_EQ(m_quits, 0);
}

// Every failure shows the failure alert with its cause in the alert's own
// language, keeps the original in place, leaves no partial file and lets the
// launch go on.
TEST_F(MoveToApplicationsTest, AFailedMoveShowsWhyAndLeavesNoPartialFile)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // The cause, after the path it names.
        const char* englishCause;
        const char* chineseCause;
    };
    const Case cases[] = {
        {"Applications is a file", [&] { ASSERT_TRUE(writeFile(applications(), "not a folder")); },
         "\" could not be created: a file of that name is in the way.", "”：已有同名的文件。"},
        {"the program file is gone", [&] { ASSERT_TRUE(QFile::remove(source())); },
         "\" could not be read: it does not exist.", "”：文件不存在。"},
        // A file the system cannot start: the launch must go on, not end in nothing.
        {"the copy cannot be started", [&] { ASSERT_TRUE(writeFile(source(), "no program at all\n")); },
         "\" could not be started.", "”。"},
    };
    struct Language {
        const char* variable;
        QString title;
        QString head;
        QChar close;
    };
    const Language languages[] = {
        {"en_US", QStringLiteral("Could Not Move Automatically"),
         QStringLiteral("Please drag Corvandle into your Applications folder manually.\n("), u')'},
        {"zh_CN", QStringLiteral("无法自动移动应用"), QStringLiteral("请手动将 Corvandle 拖入「应用程序」文件夹后再打开。\n（"),
         u'）'},
    };
    for (const Case& c : cases) {
        for (const Language& language : languages) {
            SCOPED_TRACE(std::string(c.name) + " / " + language.variable);
            // SetUp runs again for each pass to rewrite the source the previous case may have
            // removed or replaced; the fixture's members otherwise persist across passes.
            SetUp();
            ScopedEnvironment chosen("LANGUAGE", QByteArray(language.variable));
            // Applications may be left as a file or as a folder by the previous case, so both
            // forms are removed.
            QFile::remove(applications());
            QDir(applications()).removeRecursively();
            c.arrange();
            const QByteArray original = readFile(source());
            // Fresh alerts and quit count, so each pass expects exactly one failure of its own.
            m_alerts = FakeMoveAlerts();
            m_alerts.acceptMove = true;
            m_quits = 0;

            auto installer = makeInstaller();
            EXPECT_FALSE(offerAndMove(*installer));

            ASSERT_EQ(m_alerts.failures.size(), 1);
            EXPECT_EQ(m_alerts.failures[0].title, language.title);
            const QString text = m_alerts.failures[0].text;
            EXPECT_TRUE(text.startsWith(language.head)) << text.toStdString();
            // The closing bracket tells which language this pass checks.
            const bool chinese = language.close == u'）';
            const QString cause = QString::fromUtf8(chinese ? c.chineseCause : c.englishCause) + language.close;
            EXPECT_TRUE(text.endsWith(cause)) << text.toStdString();
            if (chinese) {
                // Nothing of the cause but the path it names is in English.
                QString withoutPath = text.mid(language.head.size());
                // Removes the quoted path, which may hold Latin letters, before checking that no
                // Latin letters remain.
                withoutPath.remove(QRegularExpression(QStringLiteral("“[^”]*”")));
                EXPECT_FALSE(withoutPath.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))))
                    << text.toStdString();
            }
            EXPECT_EQ(readFile(source()), original);
            // Any name other than the program's own is a partial file.
            for (const QString& entry : applicationsEntries())
                EXPECT_EQ(entry, QStringLiteral("Corvandle.AppImage")) << "a partial file was left";
            EXPECT_EQ(m_quits, 0);
        }
    }
}

TEST_F(MoveToApplicationsTest, TheAlertsSpeakChinese)
{
    ScopedEnvironment chinese("LANGUAGE", QByteArray("zh_CN"));
    ASSERT_TRUE(writeFile(applications(), "not a folder"));
    m_alerts.acceptMove = true;
    auto installer = makeInstaller();
    EXPECT_FALSE(offerAndMove(*installer));

    ASSERT_EQ(m_alerts.offers.size(), 1);
    EXPECT_EQ(m_alerts.offers[0].title, QStringLiteral("移至「应用程序」文件夹？"));
    EXPECT_EQ(m_alerts.offers[0].laterButton, QStringLiteral("暂时跳过"));
    ASSERT_EQ(m_alerts.failures.size(), 1);
    EXPECT_EQ(m_alerts.failures[0].title, QStringLiteral("无法自动移动应用"));
    EXPECT_EQ(m_alerts.failures[0].text,
              QStringLiteral("请手动将 Corvandle 拖入「应用程序」文件夹后再打开。\n（无法创建文件夹“%1”：已有同名的文件。）")
                  .arg(applications()));
}

// A full disk fails the copy; the installed copy from before stays usable.
TEST_F(MoveToApplicationsTest, AFullDiskKeepsTheEarlierCopy)
{
    // A 256 KiB disk cannot hold the 1 MiB program, so the copy is bound to fail.
    test::SmallFileSystem disk(256 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << "needs to mount a small tmpfs (root)";
    QByteArray big(1024 * 1024, 'x');
    big.prepend(markerProgram());
    ASSERT_TRUE(writeFile(source(), big));
    InstallLocations onSmallDisk = locations();
    // Moving the home folder onto the small disk puts Applications there as well.
    onSmallDisk.homeFolder = disk.path();
    const QString installed = onSmallDisk.installedPath();
    ASSERT_TRUE(writeFile(installed, "earlier version"));

    m_alerts.acceptMove = true;
    MoveToApplicationsInstaller installer(onSmallDisk, m_alerts, QDBusConnection::sessionBus(), [this] { ++m_quits; });
    EXPECT_FALSE(test::awaitTask(installer.offerMoveToApplicationsIfNeeded()));

    ASSERT_EQ(m_alerts.failures.size(), 1);
    EXPECT_TRUE(m_alerts.failures[0].text.endsWith(QLatin1String("could not be written in \"%1\": the disk is full.)")
                                                        .arg(onSmallDisk.applicationsFolder())))
        << m_alerts.failures[0].text.toStdString();
    EXPECT_EQ(readFile(installed), "earlier version");
    // Only the earlier copy may remain: no partial or temporary file.
    EXPECT_EQ(QDir(onSmallDisk.applicationsFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Corvandle.AppImage")});
    EXPECT_EQ(m_quits, 0);
}

// Two items of one name both stay in the trash, each with the record the
// file manager restores it from.
TEST(HomeTrash, KeepsEachItemWithItsRecord)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ScopedEnvironment dataHome("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());
    const QString item = root.path() + QStringLiteral("/Apps 100%/Corvandle.AppImage");
    const QString trash = root.path() + QStringLiteral("/data/Trash");

    for (const QByteArray& content : {QByteArray("first"), QByteArray("second")}) {
        ASSERT_TRUE(writeFile(item, content));
        // Both passes trash the same name; the second is stored with a ".1" suffix and gets a
        // record of its own.
        ASSERT_TRUE(moveToHomeTrash(item));
        EXPECT_FALSE(QFileInfo::exists(item));
    }
    EXPECT_EQ(readFile(trash + QStringLiteral("/files/Corvandle.AppImage")), "first");
    EXPECT_EQ(readFile(trash + QStringLiteral("/files/Corvandle.AppImage.1")), "second");
    for (const char* record : {"/info/Corvandle.AppImage.trashinfo", "/info/Corvandle.AppImage.1.trashinfo"}) {
        const QStringList lines = QString::fromUtf8(readFile(trash + QLatin1String(record))).split(u'\n');
        // The record ends with a newline, so splitting gives three lines plus an empty fourth.
        ASSERT_EQ(lines.size(), 4) << record;
        EXPECT_EQ(lines[0], QStringLiteral("[Trash Info]"));
        // Percent-encoding keeps "/", so the space becomes %20 and "%" becomes %25.
        EXPECT_EQ(lines[1], QStringLiteral("Path=") + QString::fromLatin1(QUrl::toPercentEncoding(item, "/")));
        EXPECT_TRUE(lines[1].contains(QLatin1String("/Apps%20100%25/"))) << lines[1].toStdString();
        // mid(13) skips "DeletionDate=", which is 13 characters, leaving the date to parse.
        EXPECT_TRUE(QDateTime::fromString(lines[2].mid(13), Qt::ISODate).isValid()) << lines[2].toStdString();
        EXPECT_TRUE(lines[2].startsWith(QLatin1String("DeletionDate="))) << lines[2].toStdString();
    }
    // The trash folder must not be readable by group or others.
    EXPECT_EQ(QFileInfo(trash).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    EXPECT_FALSE(moveToHomeTrash(item)) << "nothing left to trash";
    // A relative path is refused.
    EXPECT_FALSE(moveToHomeTrash(QStringLiteral("relative/Corvandle.AppImage")));
}

// ---------------------------------------------------------------------------
// The running instance is asked to quit over the session bus

// Another instance of the program: its own bus connection owning the
// instance's name, with the quit object published.
class OtherInstance {
public:
    // A separately named connection gets its own unique bus name, so it acts as another process to
    // this process's session connection.
    explicit OtherInstance(std::function<void()> onQuit, bool publishQuitObject = true)
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other-instance")))
        , m_receiver(std::move(onQuit), m_connection)
    {
        // Without the quit object the name is still owned, but a quit call has nothing to reach.
        if (publishQuitObject)
            m_started = m_receiver.start().hasValue();
        // Registered after the object is published, so a caller that finds the name also finds the
        // object.
        m_ownsName = m_connection.registerService(QString::fromLatin1(kInstanceBusName));
    }
    ~OtherInstance()
    {
        m_connection.unregisterService(QString::fromLatin1(kInstanceBusName));
        QDBusConnection::disconnectFromBus(QStringLiteral("other-instance"));
    }

    bool ownsName() const { return m_ownsName; }

private:
    QDBusConnection m_connection;
    DBusQuitReceiver m_receiver;
    bool m_started = false;
    bool m_ownsName = false;
};

// The running instance is asked to quit once the new copy is in place; a
// failed copy leaves it running.
TEST_F(MoveToApplicationsTest, TheOtherRunningInstanceIsAskedToQuitOnlyAfterASuccessfulCopy)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    int quitRequests = 0;
    OtherInstance other([&] { ++quitRequests; });
    ASSERT_TRUE(other.ownsName());
    m_alerts.acceptMove = true;

    const QByteArray program = readFile(source());
    // Removing the program makes the first move fail before any quit request.
    ASSERT_TRUE(QFile::remove(source()));
    auto failing = makeInstaller();
    EXPECT_FALSE(offerAndMove(*failing));
    ASSERT_EQ(m_alerts.failures.size(), 1);
    // Delivers any quit call that might have been sent before checking that none arrived.
    QCoreApplication::processEvents();
    EXPECT_EQ(quitRequests, 0);

    ASSERT_TRUE(writeFile(source(), program));
    // Restored with its execute bit so the second move can relaunch it.
    ASSERT_TRUE(QFile::setPermissions(source(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    auto installer = makeInstaller();
    EXPECT_TRUE(offerAndMove(*installer));
    ASSERT_TRUE(test::waitUntil([&] { return quitRequests == 1; }));
    EXPECT_EQ(waitForRelaunch().value(0), destination());
}

TEST(QuitRequest, ReachesOnlyAnotherInstance)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name = QString::fromLatin1(kInstanceBusName);
    // The name must be free, or the first outcome below would be wrong.
    ASSERT_FALSE(bus.interface()->isServiceRegistered(name).value()) << "another suite holds the name";

    EXPECT_EQ(test::awaitTask(askRunningInstanceToQuit(bus)), QuitRequestOutcome::NoOtherInstance);

    int quits = 0;
    {
        OtherInstance other([&] { ++quits; });
        ASSERT_TRUE(other.ownsName());
        EXPECT_EQ(test::awaitTask(askRunningInstanceToQuit(bus)), QuitRequestOutcome::Received);
        ASSERT_TRUE(test::waitUntil([&] { return quits == 1; }));
    }
    {
        OtherInstance withoutQuitObject([&] { ++quits; }, false);
        ASSERT_TRUE(withoutQuitObject.ownsName());
        // The name is owned, but the quit call cannot be delivered, so the outcome is a failure.
        EXPECT_EQ(test::awaitTask(askRunningInstanceToQuit(bus)), QuitRequestOutcome::Failed);
    }

    // This process owns the name itself: it never asks itself to quit.
    DBusQuitReceiver self([&] { ++quits; }, bus);
    ASSERT_TRUE(self.start());
    ASSERT_TRUE(bus.registerService(name));
    // When this process owns the name itself, it counts as no other instance and is not asked to
    // quit.
    EXPECT_EQ(test::awaitTask(askRunningInstanceToQuit(bus)), QuitRequestOutcome::NoOtherInstance);
    bus.unregisterService(name);
    QCoreApplication::processEvents();
    // Still 1, from the first other instance: this process's own receiver was never called.
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace corvandle::integration
