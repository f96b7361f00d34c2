/*
 * Runs the real program the way a browser starts it, with a callback URL, and checks that the URL
 * reaches a running DBusCallbackReceiver unchanged. It also checks that the program exits 1 and
 * says "dropped" when nothing listens, that it exits 2 for arguments it refuses, and that its
 * output never repeats the secret parts of the URL. The remaining tests cover the desktop entry
 * that registers the callback schemes. callbackDesktopEntry builds and escapes the entry text, or
 * refuses input that would break it. installCallbackSchemeHandler writes the entry, rewrites or
 * removes it, keeps the folder's handler index listing the schemes, and picks between an installed
 * entry and the program's own.
 */
#include "account/CallbackSchemeRegistration.h"
#include "account/DBusCallbackReceiver.h"

#include "ScriptedBrowser.h"
#include "support/DesktopEntryValidator.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace corvandle::account;
using corvandle::test::runCorvandleProgram;

namespace {

// Both the token and the state contain "SECRET", so one search of the program's output shows
// whether any part of the callback was echoed.
const QString kSecretCallback =
    QStringLiteral("corvandlemac://auth#id_token=eyJ.secret-token.sig&state=mac_SECRETSTATE");

} // namespace

TEST(CallbackForwarding, TheBrowserStartedProgramHandsTheUrlToTheRunningInstance)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    QList<QUrl> received;
    // The handler only collects URLs. The size check right after the run has no wait, so it
    // expects delivery to be finished by the time runCorvandleProgram returns.
    DBusCallbackReceiver receiver([&](const QUrl& url) { received.append(url); });
    // start() fails while another receiver holds the callback endpoint, as
    // OnlyOneInstanceReceivesCallbacks shows. The test stops here, because the forwarded URL would
    // otherwise reach another receiver or none.
    ASSERT_TRUE(receiver.start());

    // The URL is the only argument, which is how a browser hands a scheme link to its handler.
    const auto run = runCorvandleProgram({kSecretCallback});

    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(received.size(), 1);
    // Comparing against QUrl(kSecretCallback) requires the whole URL, fragment included, to arrive
    // unaltered.
    EXPECT_EQ(received.first(), QUrl(kSecretCallback));
    // Streaming run.output into the message only prints it when the expectation fails.
    EXPECT_FALSE(run.output.contains("SECRET")) << run.output.toStdString();
}

// Browsers leave "|", "{", "}" and "^" unencoded in a fragment: such a callback
// still reaches the running instance, whose sign-in then judges it.
TEST(CallbackForwarding, CharactersThatBrowsersLeaveUnencodedStillArrive)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    QList<QUrl> received;
    DBusCallbackReceiver receiver([&](const QUrl& url) { received.append(url); });
    ASSERT_TRUE(receiver.start());

    // The state holds "|", "^", "{" and "}" raw, which a strict URL parser might reject or
    // re-encode.
    const QString fragment = QStringLiteral("id_token=a.b.c&state=mac_x|y^{z}");
    const auto run = runCorvandleProgram({QStringLiteral("corvandlemac://auth#") + fragment});

    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().scheme(), QStringLiteral("corvandlemac"));
    // The fragment is compared FullyDecoded, so any percent-encoding added in transit is undone.
    // It must decode back to exactly the raw text above.
    EXPECT_EQ(received.first().fragment(QUrl::FullyDecoded), fragment);
}

TEST(CallbackForwarding, WithoutARunningInstanceTheUrlIsDroppedQuietly)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    // No receiver is started, so nothing holds the endpoint the program forwards to.
    const auto run = runCorvandleProgram({kSecretCallback});

    // Exit code 1 tells "no instance" apart from 2, which TheProgramRefusesArgumentsItDoesNotKnow
    // expects for bad arguments.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains("dropped")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("SECRET")) << run.output.toStdString();
}

TEST(CallbackForwarding, OnlyOneInstanceReceivesCallbacks)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    // The callbacks do nothing; only the claim on the endpoint matters here.
    DBusCallbackReceiver first([](const QUrl&) {});
    ASSERT_TRUE(first.start());
    DBusCallbackReceiver second([](const QUrl&) {});
    // first is still alive in the same scope, so the second claim must fail.
    EXPECT_FALSE(second.start());
}

TEST(CallbackForwarding, TheProgramRefusesArgumentsItDoesNotKnow)
{
    // The lists are: text that is not a URL, an unknown option, and --login-item followed by a
    // callback URL, a pairing refused as a whole. No receiver is started, so exit code 2 comes
    // from argument checking alone.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("no scheme here")}, QStringList{QStringLiteral("--bogus")},
          QStringList{QStringLiteral("--login-item"), QStringLiteral("corvandlemac://auth")}}) {
        const auto run = runCorvandleProgram(arguments);
        // Joining the arguments into the failure message shows which of the lists failed.
        EXPECT_EQ(run.exitCode, 2) << arguments.join(u' ').toStdString();
    }
}

TEST(CallbackSchemeRegistration, EntryRegistersBothSchemesAndQuotesThePath)
{
    // The path holds a space, a "%", double quotes and a "$", so one entry exercises every
    // escaping rule. Two schemes check the MimeType list.
    const auto entry = callbackDesktopEntry(QStringLiteral("/opt/My Apps/50% \"off\"/$corvandle"),
                                            {QStringLiteral("corvandlemac"),
                                             QStringLiteral("com.googleusercontent.apps.123-abc")});
    ASSERT_TRUE(entry) << entry.error().toStdString();
    // Quoted for the Exec rules (\" and \$ inside the quotes), then each backslash
    // doubled as a string value, and "%" doubled so it is no field code.
    EXPECT_TRUE(entry->contains(
        QStringLiteral(R"(Exec="/opt/My Apps/50%% \\"off\\"/\\$corvandle" %u)" "\n")))
        << entry->toStdString();
    // Each scheme becomes x-scheme-handler/<scheme>, in the order given, and each one, the last
    // included, is followed by ";".
    EXPECT_TRUE(entry->contains(QStringLiteral(
        "MimeType=x-scheme-handler/corvandlemac;x-scheme-handler/com.googleusercontent.apps.123-abc;\n")));
}

TEST(CallbackSchemeRegistration, RefusesWhatWouldCorruptTheEntry)
{
    const QStringList schemes{QStringLiteral("corvandlemac")};
    // A relative path is refused: the desktop starts the program from anywhere, so Exec needs an
    // absolute path.
    EXPECT_FALSE(callbackDesktopEntry(QStringLiteral("relative/corvandle"), schemes));
    // A newline in the path would end the Exec line and start a key of its own.
    EXPECT_FALSE(callbackDesktopEntry(QStringLiteral("/opt/a\nExec=evil"), schemes));
    // A ";" and newline in a scheme would close the MimeType list and inject a line.
    EXPECT_FALSE(callbackDesktopEntry(QStringLiteral("/opt/corvandle"),
                                      {QStringLiteral("corvandlemac;\nExec=evil")}));
    // URI schemes must begin with a letter, so "1abc" is refused rather than written.
    EXPECT_FALSE(callbackDesktopEntry(QStringLiteral("/opt/corvandle"), {QStringLiteral("1abc")}));
}

TEST(CallbackSchemeRegistration, InstallsTheEntryIntoTheApplicationsFolder)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The applications folder does not exist yet, so installCallbackSchemeHandler has to create
    // it.
    const QString applications = data.path() + QStringLiteral("/applications");
    const QStringList schemes{QStringLiteral("corvandlemac")};

    // EntryFolders takes the user folder and then an empty list of installed folders, so no
    // installed entry can compete here.
    ASSERT_TRUE(installCallbackSchemeHandler(QStringLiteral("/opt/corvandle"), schemes, {applications, {}}));
    QFile entry(applications + QStringLiteral("/corvandle-callback.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray first = entry.readAll();
    // A path with no special characters is written unquoted, as "Exec=/opt/corvandle %u".
    EXPECT_TRUE(first.contains("Exec=/opt/corvandle %u"));
    entry.close();
    // An empty result means the validator found nothing to report in the written file.
    const QString problems = corvandle::test::desktopEntryProblems(entry.fileName());
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();

    // A moved program rewrites the entry.
    ASSERT_TRUE(installCallbackSchemeHandler(QStringLiteral("/usr/bin/corvandle"), schemes, {applications, {}}));
    // The same file name is reopened: a second install rewrites the entry in place instead of
    // adding one.
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Exec=/usr/bin/corvandle %u"));
}

// The desktop finds the program for a scheme through the folder's handler index:
// it is rebuilt whenever it does not list our schemes, also for an entry that is
// already in place.
TEST(CallbackSchemeRegistration, TheHandlerIndexListsOurSchemes)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString applications = data.path() + QStringLiteral("/applications");
    // The second scheme has the capitals "Ab", while the index is expected to list it as "1-ab".
    // Schemes are case-insensitive and the index is checked in lower case.
    const QStringList schemes{QStringLiteral("corvandlemac"), QStringLiteral("com.googleusercontent.apps.1-Ab")};
    const QString indexPath = applications + QStringLiteral("/mimeinfo.cache");
    // Returns false while the index is missing or lacks either line, so waitUntil keeps polling.
    const auto indexLists = [&] {
        QFile index(indexPath);
        if (!index.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = index.readAll();
        // Each line maps a scheme to the own entry's file name. For example,
        // x-scheme-handler/corvandlemac maps to corvandle-callback.desktop, and the entry name
        // ends with ";".
        return text.contains("x-scheme-handler/corvandlemac=corvandle-callback.desktop;")
            && text.contains("x-scheme-handler/com.googleusercontent.apps.1-ab=corvandle-callback.desktop;");
    };

    ASSERT_TRUE(installCallbackSchemeHandler(QStringLiteral("/opt/corvandle"), schemes, {applications, {}}));
    // The index is polled rather than read once, which allows it to be written after install
    // returns.
    EXPECT_TRUE(corvandle::test::waitUntil(indexLists));

    // There are two stale indexes: an empty file, and one that lists only an unrelated type. Both
    // lack the schemes, though the entry is already in place from the first install, and each must
    // lead to a rebuild.
    for (const QByteArray& stale : {QByteArray(), QByteArray("[MIME Cache]\ntext/plain=other.desktop;\n")}) {
        QFile index(indexPath);
        // Truncate drops the rebuilt index, so only the stale text remains before the next
        // install.
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write(stale);
        index.close();
        ASSERT_TRUE(installCallbackSchemeHandler(QStringLiteral("/opt/corvandle"), schemes, {applications, {}}));
        EXPECT_TRUE(corvandle::test::waitUntil(indexLists)) << stale.toStdString();
    }
}

// Who takes the callbacks: the installed entry the desktop reads (the first
// "corvandle.desktop" in the folders' order), when it starts a program that
// exists and takes every scheme; else the program's own entry, written under a
// name of its own so that it never hides the installed one from the menus.
// Mended: an installed entry took precedence whatever its Exec named (an
// installation whose Exec named a configure-time path, a deleted prefix),
// and the program's own entry, of the same name, hid an installed one.
TEST(CallbackSchemeRegistration, AnInstalledEntryTakesTheCallbacksOnlyWhenItsProgramIsThere)
{
    const QStringList schemes{QStringLiteral("corvandlemac"),
                              QStringLiteral("com.googleusercontent.apps.1-ab")};
    // bothSchemes lists every scheme passed as schemes. appleOnly lists just the first, which is
    // too few for an installed entry to take the callbacks.
    const QByteArray bothSchemes =
        "MimeType=x-scheme-handler/corvandlemac;x-scheme-handler/com.googleusercontent.apps.1-ab;\n";
    const QByteArray appleOnly = "MimeType=x-scheme-handler/corvandlemac;\n";
    // Creates the parent folders, writes the whole text and, when asked, adds owner-execute. It
    // returns false if any step fails, including a short write.
    const auto write = [](const QString& path, const QByteArray& text, bool executable = false) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        const bool written = file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
        file.close();
        return written && (!executable || file.setPermissions(file.permissions() | QFile::ExeOwner));
    };
    // Returns nullopt when the file cannot be opened, which lets a check tell a missing entry from
    // an empty one.
    const auto read = [](const QString& path) -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    };
    enum Place { AllUsers, UserFolder };
    // "@PROGRAM@" is replaced in each case with the path of the executable script created below.
    const QByteArray exists = "Exec=@PROGRAM@ %u\n"; // a program that exists
    const QByteArray deleted = "Exec=/nonexistent/prefix/bin/corvandle %u\n";
    // Each case describes one installed entry and which handler should end up taking the
    // callbacks.
    const struct {
        const char* name;
        Place place;      // where the installed entry lies
        QByteArray lines; // its Exec, MimeType and more
        // Installed means the installed entry wins and the own entry is removed. Ours means the
        // own entry is written with the current program's path.
        CallbackHandler expected;
    } cases[] = {
        {"installed for all users", AllUsers, exists + bothSchemes, CallbackHandler::Installed},
        {"installed into the user's folder (prefix ~/.local)", UserFolder, exists + bothSchemes,
         CallbackHandler::Installed},
        {"a program found on PATH", AllUsers, "Exec=fake-corvandle %u\n" + bothSchemes,
         CallbackHandler::Installed},
        {"its program deleted", AllUsers, deleted + bothSchemes, CallbackHandler::Ours},
        {"its program deleted, in the user's folder", UserFolder, deleted + bothSchemes,
         CallbackHandler::Ours},
        {"a name on no PATH", AllUsers, "Exec=no-such-corvandle %u\n" + bothSchemes, CallbackHandler::Ours},
        {"an older installation without the Google scheme", AllUsers, exists + appleOnly,
         CallbackHandler::Ours},
        {"hidden by the user", AllUsers, exists + bothSchemes + "Hidden=true\n", CallbackHandler::Ours},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh temporary folder per case keeps entries and indexes from leaking between cases.
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        // The user folder comes first, then two installed folders in search order. The installed
        // entry is put in the second of them or in the user folder.
        const EntryFolders folders{data.filePath(QStringLiteral("home/applications")),
                                   {data.filePath(QStringLiteral("usr-local/applications")),
                                    data.filePath(QStringLiteral("usr/applications"))}};
        const QString program = data.filePath(QStringLiteral("prefix/bin/corvandle"));
        // The script is made executable, so the "exists" cases name a program that can be run.
        ASSERT_TRUE(write(program, "#!/bin/sh\n", true));
        ASSERT_TRUE(write(data.filePath(QStringLiteral("path/fake-corvandle")), "#!/bin/sh\n", true));
        const QByteArray programs = QFile::encodeName(data.filePath(QStringLiteral("path")));
        // PATH holds only the folder with fake-corvandle. A bare "fake-corvandle" is found, and
        // "no-such-corvandle" is not.
        const corvandle::test::ScopedEnvironment path("PATH", programs);
        const QString ownEntry = folders.user + QStringLiteral("/corvandle-callback.desktop");
        // From an earlier start of a copy that was not installed.
        ASSERT_TRUE(installCallbackSchemeHandler(QStringLiteral("/home/old/corvandle"), schemes, folders));
        // The own entry exists before the decision, so the Installed cases prove that it is
        // removed and not just left unwritten.
        ASSERT_TRUE(QFile::exists(ownEntry));

        QByteArray installed = "[Desktop Entry]\nType=Application\nName=Corvandle\n" + c.lines;
        // encodeName gives the path in the local file-name encoding, as it must appear in Exec.
        installed.replace("@PROGRAM@", QFile::encodeName(program));
        // folders.installed[1] is usr/applications, so the entry sits behind the usr-local folder
        // in search order.
        const QString installedFolder = c.place == UserFolder ? folders.user : folders.installed[1];
        const QString installedEntry = installedFolder + QStringLiteral("/corvandle.desktop");
        ASSERT_TRUE(write(installedEntry, installed));

        // The program path differs from the one installed above, so the Ours cases show the own
        // entry rewritten with the new path.
        const auto handler =
            installCallbackSchemeHandler(QStringLiteral("/home/ada/src/build/corvandle"), schemes, folders);

        ASSERT_TRUE(handler) << handler.error().toStdString();
        EXPECT_EQ(*handler, c.expected);
        // In every case the installed entry stays byte for byte as written.
        EXPECT_EQ(read(installedEntry), installed) << "the installed entry is left as it is";
        const std::optional<QByteArray> own = read(ownEntry);
        if (c.expected == CallbackHandler::Installed) {
            EXPECT_FALSE(own) << "the program's own entry steps aside";
        } else {
            ASSERT_TRUE(own);
            // The exact line proves that the own entry names the program now running, unquoted and
            // with %u.
            EXPECT_TRUE(own->contains("Exec=/home/ada/src/build/corvandle %u\n")) << own->toStdString();
        }
    }
}

// An earlier version wrote its own entry as "corvandle.desktop" into the
// user's folder, where it hides an installed entry from the menus and may name
// a build folder deleted since: it goes, whoever takes the callbacks now.
TEST(CallbackSchemeRegistration, TheEntryAnEarlierVersionWroteUnderTheInstalledNameGoes)
{
    const QStringList schemes{QStringLiteral("corvandlemac")};
    // Both outcomes are covered: no installed entry, and an installed one that qualifies.
    for (const bool installedForAllUsers : {false, true}) {
        SCOPED_TRACE(installedForAllUsers ? "installed for all users" : "not installed");
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        const EntryFolders folders{data.filePath(QStringLiteral("home/applications")),
                                   {data.filePath(QStringLiteral("usr/applications"))}};
        QDir().mkpath(folders.user);
        QDir().mkpath(folders.installed[0]);
        // The stale entry's text comes from callbackDesktopEntry itself and names a program path
        // that does not exist.
        const auto earlier = callbackDesktopEntry(QStringLiteral("/home/ada/deleted/corvandle"), schemes);
        ASSERT_TRUE(earlier);
        // It is written under corvandle.desktop in the user folder, the same name an installed
        // entry uses.
        QFile earlierFile(folders.user + QStringLiteral("/corvandle.desktop"));
        ASSERT_TRUE(earlierFile.open(QIODevice::WriteOnly));
        earlierFile.write(earlier->toUtf8());
        earlierFile.close();
        if (installedForAllUsers) {
            QFile installed(folders.installed[0] + QStringLiteral("/corvandle.desktop"));
            ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
            // /bin/sh exists and the entry lists the only scheme, so this installed entry
            // qualifies to take the callbacks.
            installed.write("[Desktop Entry]\nType=Application\nName=Corvandle\nExec=/bin/sh %u\n"
                            "MimeType=x-scheme-handler/corvandlemac;\n");
        }

        const auto handler =
            installCallbackSchemeHandler(QStringLiteral("/home/ada/src/build/corvandle"), schemes, folders);

        ASSERT_TRUE(handler) << handler.error().toStdString();
        EXPECT_EQ(*handler, installedForAllUsers ? CallbackHandler::Installed : CallbackHandler::Ours);
        // The stale user entry is removed whichever handler wins.
        EXPECT_FALSE(earlierFile.exists());
        const bool ownWritten = QFile::exists(folders.user + QStringLiteral("/corvandle-callback.desktop"));
        // The own entry is written only when no installed entry takes the callbacks.
        EXPECT_EQ(ownWritten, !installedForAllUsers);
    }
}
