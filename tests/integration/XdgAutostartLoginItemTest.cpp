/*
 * Checks the autostart login item against real files, with no mocked file system. Each fixture
 * points XDG_CONFIG_HOME at a fresh temporary folder, so the entry's place resolves inside it.
 * Tests then write, edit or remove the desktop entry there and check what status(), registerItem()
 * and unregisterItem() report. entryText() supplies the exact text that registration writes, and
 * the status table changes it one detail at a time. The last test hands the written entry to gio's
 * launcher and compares the argument vector that the started program recorded, so it needs gio on
 * PATH.
 */
#include "integration/XdgAutostartLoginItem.h"

#include "common/ProgramArguments.h"
#include "support/DesktopEntryValidator.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvandle::integration {
namespace {

using test::ScopedEnvironment;

// A missing file and an empty file both give an empty string. Callers only look for text the entry
// contains, so they never need to tell the two apart.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Makes any missing parent folders first, because the autostart folder under a fresh config home
// does not exist yet. Only a failed open or a negative write result counts as failure.
bool writeText(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// Every test gets its own XDG_CONFIG_HOME, so the default autostart folder is
// a fresh one.
class AutostartTest : public ::testing::Test {
protected:
    // Every path the tests use derives from m_config. A temporary folder that could not be made
    // therefore stops the test here, before anything is written.
    void SetUp() override { ASSERT_TRUE(m_config.isValid()); }

    // Most tests never create this file; only its path goes into the entry.
    QString program() const { return m_config.path() + QStringLiteral("/bin/corvandle"); }
    QString entryPath() const { return m_config.path() + QStringLiteral("/autostart/corvandle.desktop"); }

    QTemporaryDir m_config;
    // Declared after m_config, so it is built from the folder's path once the folder exists.
    // Members are destroyed in reverse order, so the variable is restored before the folder is
    // deleted.
    ScopedEnvironment m_xdg{"XDG_CONFIG_HOME", m_config.path().toUtf8()};
};

// One row of the status table: a label for the trace, how to build the file at the entry's place,
// and the status expected from it.
struct StatusCase {
    const char* name;
    // The file at the entry's place after our own entry was written: a function
    // of our entry's text, or none to leave the place empty.
    std::function<std::optional<QString>(const QString& ours, const QString& otherProgram)> file;
    // What status() must report for that file.
    LoginItemStatus expected;
};

TEST_F(AutostartTest, StatusIsReadBackFromTheFile)
{
    // A second absolute program path, used for an entry that is well formed but names a different
    // program.
    const QString other = m_config.path() + QStringLiteral("/bin/other");
    // Enabled comes only from our unchanged text. NotRegistered comes from no file, or from an
    // entry that is turned off. NotFound comes from a file that names another program or that
    // cannot be read as something to launch.
    const StatusCase cases[] = {
        {"written by us", [](const QString& ours, const QString&) { return ours; }, LoginItemStatus::Enabled},
        {"missing", [](const QString&, const QString&) { return std::nullopt; }, LoginItemStatus::NotRegistered},
        {"hidden by the user",
         [](const QString& ours, const QString&) { return ours + QStringLiteral("Hidden=true\n"); },
         LoginItemStatus::NotRegistered},
        {"switched off in GNOME's start-up settings",
         [](const QString& ours, const QString&) {
             // This case only changes anything if entryText() writes that key with true. The
             // flipped value must then read as not registered.
             return QString(ours).replace(QStringLiteral("X-GNOME-Autostart-enabled=true"),
                                          QStringLiteral("X-GNOME-Autostart-enabled=false"));
         },
         LoginItemStatus::NotRegistered},
        {"another program's",
         [](const QString& ours, const QString& otherProgram) {
             QString text = ours;
             // Replaces the whole Exec line, from "Exec=" up to but not including its newline, so
             // only the program differs. For "Exec=/t/bin/corvandle --login-item\n", start points
             // at the E and end at the newline, and that span is swapped for the other program's
             // line.
             const qsizetype start = text.indexOf(QStringLiteral("Exec="));
             const qsizetype end = text.indexOf(u'\n', start);
             return text.replace(start, end - start, QStringLiteral("Exec=") + otherProgram + QStringLiteral(" --login-item"));
         },
         LoginItemStatus::NotFound},
        {"unterminated quote",
         [](const QString& ours, const QString&) {
             // One quote after "Exec=" opens a quoted word that never closes, so the command line
             // cannot be split into arguments.
             return QString(ours).replace(QStringLiteral("Exec="), QStringLiteral("Exec=\""));
         },
         LoginItemStatus::NotFound},
        {"not an application",
         [](const QString& ours, const QString&) {
             // Link is a desktop entry type that names a URL rather than a program, so it launches
             // nothing.
             return QString(ours).replace(QStringLiteral("Type=Application"), QStringLiteral("Type=Link"));
         },
         LoginItemStatus::NotFound},
    };
    XdgAutostartLoginItem item(program());
    // The text registration would write. An empty result would mean the path cannot be written as
    // an entry, and program() is a plain absolute path.
    const auto ours = XdgAutostartLoginItem::entryText(program());
    ASSERT_TRUE(ours);
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no file, so no case inherits the previous one's entry. The result
        // is ignored because the file may already be absent.
        QFile::remove(entryPath());
        // A nullopt from the case leaves the place empty.
        if (const auto text = c.file(*ours, other)) {
            ASSERT_TRUE(writeText(entryPath(), *text));
        }
        // One item object serves every case, so status() has to read the file anew each time.
        EXPECT_EQ(item.status(), c.expected);
    }
}

TEST_F(AutostartTest, RegisterWritesTheEntryAndUnregisterRemovesOnlyOurs)
{
    XdgAutostartLoginItem item(program());
    ASSERT_TRUE(item.registerItem());
    // The entry lands in autostart under the overridden XDG_CONFIG_HOME, which is where the
    // fixture looks.
    EXPECT_EQ(item.entryPath(), entryPath());
    EXPECT_EQ(item.status(), LoginItemStatus::Enabled);
    const QString text = readText(entryPath());
    // A plain path stands bare, as simple launchers read it.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=%1 --login-item\n").arg(program()))) << qPrintable(text);

    // Removal is allowed because the file holds our own Exec line.
    ASSERT_TRUE(item.unregisterItem());
    EXPECT_FALSE(QFile::exists(entryPath()));
    EXPECT_EQ(item.status(), LoginItemStatus::NotRegistered);
    EXPECT_TRUE(item.unregisterItem()) << "nothing to remove is no failure";

    // Another copy's entry stays until we register over it.
    XdgAutostartLoginItem otherCopy(m_config.path() + QStringLiteral("/old/corvandle"));
    // The other copy writes to the same entry path with a different program, replacing our entry
    // there.
    ASSERT_TRUE(otherCopy.registerItem());
    // From our item's view the file exists but names another program, so it reports NotFound and
    // refuses to delete that file.
    EXPECT_EQ(item.status(), LoginItemStatus::NotFound);
    EXPECT_FALSE(item.unregisterItem());
    EXPECT_EQ(otherCopy.status(), LoginItemStatus::Enabled);
    // Registering overwrites the other copy's entry, so now the other copy sees NotFound.
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItemStatus::Enabled);
    EXPECT_EQ(otherCopy.status(), LoginItemStatus::NotFound);
}

TEST_F(AutostartTest, TheEntryPassesTheDesktopEntryValidator)
{
    // The second path holds a space, both kinds of quote and a dollar sign. The desktop entry
    // format reserves these in Exec, so they must be quoted or escaped for the file to pass the
    // validator.
    for (const QString& executable : {program(), m_config.path() + QStringLiteral("/My Apps 'x' \"y\" $z/corvandle")}) {
        SCOPED_TRACE(executable.toStdString());
        // Both loop items write the same entry path, so each registration replaces the last one
        // before it is validated.
        XdgAutostartLoginItem item(executable);
        ASSERT_TRUE(item.registerItem());
        const QString problems = test::desktopEntryProblems(entryPath());
        EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();
    }
}

TEST_F(AutostartTest, PathsNoLauncherCanStartAreRefusedAndNothingIsWritten)
{
    // None of these paths can be launched from an entry. A percent sign starts a field code in
    // Exec, a relative or empty path names no fixed program, and a newline would add a second Exec
    // line.
    const QString refused[] = {
        m_config.path() + QStringLiteral("/50% off/corvandle"),
        QStringLiteral("relative/corvandle"),
        QString(),
        m_config.path() + QStringLiteral("/a\nExec=/bin/evil"),
    };
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        XdgAutostartLoginItem item(path);
        EXPECT_FALSE(item.registerItem());
        // No entry exists before any of these, so a refused registration must not leave even a
        // partial file.
        EXPECT_FALSE(QFile::exists(entryPath()));
        EXPECT_EQ(item.status(), LoginItemStatus::NotRegistered);
    }
}

TEST_F(AutostartTest, TheProgramToStartIsTheAppImageWhenThereIsOne)
{
    {
        // With APPIMAGE set, runningExecutable() must return that value exactly as it stands.
        ScopedEnvironment appImage("APPIMAGE", QByteArray("/home/u/Apps/Corvandle.AppImage"));
        EXPECT_EQ(XdgAutostartLoginItem::runningExecutable(), QStringLiteral("/home/u/Apps/Corvandle.AppImage"));
    }
    // Unsets the variable explicitly, so the fallback is tested even when the test runner itself
    // inherits APPIMAGE.
    ScopedEnvironment appImage("APPIMAGE", std::nullopt);
    // Both sides are canonicalised, so a symlink or a relative form of the test binary's path
    // still compares equal.
    EXPECT_EQ(QFileInfo(XdgAutostartLoginItem::runningExecutable()).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

// The desktop's own launcher (GLib's, as GNOME's session uses) reads the entry
// back: our program starts with its exact path and the login-item argument.
TEST_F(AutostartTest, TheDesktopsLauncherStartsOurProgramWithTheLoginArgument)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    // Quotes, $HOME, backticks and a backslash would each be expanded or lost by a shell, or by
    // Exec unquoting, if the entry did not escape them. The recorded argv shows whether the
    // launcher gets back the exact path.
    const QString awkward = m_config.path() + QStringLiteral("/My Apps 'single' \"double\" $HOME `id` back\\slash");
    ASSERT_TRUE(QDir().mkpath(awkward));
    const QString executable = awkward + QStringLiteral("/corvandle");
    // The copy is made under the awkward name so that argv[0] carries that path. The copied
    // program is expected to write its arguments, NUL-terminated, to the file named in
    // CORVANDLE_ARGV_FILE.
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANDLE_ARGV_RECORDER), executable));

    XdgAutostartLoginItem item(executable);
    ASSERT_TRUE(item.registerItem());
    ASSERT_EQ(item.status(), LoginItemStatus::Enabled);

    const QString argvFile = m_config.path() + QStringLiteral("/argv");
    // Set before gio starts, so gio inherits the variable and passes it on to the program it
    // launches.
    ScopedEnvironment target("CORVANDLE_ARGV_FILE", argvFile.toUtf8());
    QProcess launcher;
    launcher.start(gio, {QStringLiteral("launch"), entryPath()});
    // gio can finish before the launched program has written anything, so the file is polled for
    // afterwards.
    ASSERT_TRUE(launcher.waitForFinished(60000));
    ASSERT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(argvFile); }));

    QFile file(argvFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Every argument ends in a NUL, so the split leaves one empty piece at the end: "a\0b\0" gives
    // a, b and an empty entry.
    QList<QByteArray> arguments = file.readAll().split('\0');
    arguments.removeLast(); // after the last terminator
    // argv[0] must be the exact path, which shows the launcher neither rewrote nor normalised it.
    EXPECT_EQ(arguments, (QList<QByteArray>{executable.toUtf8(), QByteArray(kLoginItemArgument)}));
}

} // namespace
} // namespace corvandle::integration
