#include "account/CallbackSchemeRegistration.h"
#include "account/DBusCallbackReceiver.h"

#include "ScriptedBrowser.h"
#include "support/DesktopEntryValidator.h"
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

const QString kSecretCallback =
    QStringLiteral("corvandlemac://auth#id_token=eyJ.secret-token.sig&state=mac_SECRETSTATE");

} // namespace

TEST(CallbackForwarding, TheBrowserStartedProgramHandsTheUrlToTheRunningInstance)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    QList<QUrl> received;
    DBusCallbackReceiver receiver([&](const QUrl& url) { received.append(url); });
    ASSERT_TRUE(receiver.start());

    const auto run = runCorvandleProgram({kSecretCallback});

    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), QUrl(kSecretCallback));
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

    const QString fragment = QStringLiteral("id_token=a.b.c&state=mac_x|y^{z}");
    const auto run = runCorvandleProgram({QStringLiteral("corvandlemac://auth#") + fragment});

    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().scheme(), QStringLiteral("corvandlemac"));
    EXPECT_EQ(received.first().fragment(QUrl::FullyDecoded), fragment);
}

TEST(CallbackForwarding, WithoutARunningInstanceTheUrlIsDroppedQuietly)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    const auto run = runCorvandleProgram({kSecretCallback});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains("dropped")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("SECRET")) << run.output.toStdString();
}

TEST(CallbackForwarding, OnlyOneInstanceReceivesCallbacks)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    DBusCallbackReceiver first([](const QUrl&) {});
    ASSERT_TRUE(first.start());
    DBusCallbackReceiver second([](const QUrl&) {});
    EXPECT_FALSE(second.start());
}

TEST(CallbackForwarding, TheProgramRefusesArgumentsItDoesNotKnow)
{
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("no scheme here")}, QStringList{QStringLiteral("--bogus")},
          QStringList{QStringLiteral("--login-item"), QStringLiteral("corvandlemac://auth")}}) {
        const auto run = runCorvandleProgram(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(u' ').toStdString();
    }
}

TEST(CallbackSchemeRegistration, EntryRegistersBothSchemesAndQuotesThePath)
{
    const auto entry = callbackDesktopEntry(QStringLiteral("/opt/My Apps/50% \"off\"/$corvandle"),
                                            {QStringLiteral("corvandlemac"),
                                             QStringLiteral("com.googleusercontent.apps.123-abc")});
    ASSERT_TRUE(entry) << entry.error().toStdString();
    // Quoted for the Exec rules (\" and \$ inside the quotes), then each backslash
    // doubled as a string value, and "%" doubled so it is no field code.
    EXPECT_TRUE(entry->contains(
        QStringLiteral(R"(Exec="/opt/My Apps/50%% \\"off\\"/\\$corvandle" %u)" "\n")))
        << entry->toStdString();
    EXPECT_TRUE(entry->contains(QStringLiteral(
        "MimeType=x-scheme-handler/corvandlemac;x-scheme-handler/com.googleusercontent.apps.123-abc;\n")));
}

TEST(CallbackSchemeRegistration, RefusesWhatWouldCorruptTheEntry)
{
    const QStringList schemes{QStringLiteral("corvandlemac")};
    EXPECT_FALSE(callbackDesktopEntry(QStringLiteral("relative/corvandle"), schemes));
    EXPECT_FALSE(callbackDesktopEntry(QStringLiteral("/opt/a\nExec=evil"), schemes));
    EXPECT_FALSE(callbackDesktopEntry(QStringLiteral("/opt/corvandle"),
                                      {QStringLiteral("corvandlemac;\nExec=evil")}));
    EXPECT_FALSE(callbackDesktopEntry(QStringLiteral("/opt/corvandle"), {QStringLiteral("1abc")}));
}

TEST(CallbackSchemeRegistration, InstallsTheEntryIntoTheApplicationsFolder)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString applications = data.path() + QStringLiteral("/applications");
    const QStringList schemes{QStringLiteral("corvandlemac")};

    ASSERT_TRUE(installCallbackSchemeHandler(QStringLiteral("/opt/corvandle"), schemes, {applications, {}}));
    QFile entry(applications + QStringLiteral("/corvandle.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray first = entry.readAll();
    EXPECT_TRUE(first.contains("Exec=/opt/corvandle %u"));
    entry.close();
    const QString problems = corvandle::test::desktopEntryProblems(entry.fileName());
    EXPECT_TRUE(problems.isEmpty()) << problems.toStdString();

    // A moved program rewrites the entry.
    ASSERT_TRUE(installCallbackSchemeHandler(QStringLiteral("/usr/bin/corvandle"), schemes, {applications, {}}));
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
    const QStringList schemes{QStringLiteral("corvandlemac"), QStringLiteral("com.googleusercontent.apps.1-Ab")};
    const QString indexPath = applications + QStringLiteral("/mimeinfo.cache");
    const auto indexLists = [&] {
        QFile index(indexPath);
        if (!index.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = index.readAll();
        return text.contains("x-scheme-handler/corvandlemac=corvandle.desktop;")
            && text.contains("x-scheme-handler/com.googleusercontent.apps.1-ab=corvandle.desktop;");
    };

    ASSERT_TRUE(installCallbackSchemeHandler(QStringLiteral("/opt/corvandle"), schemes, {applications, {}}));
    EXPECT_TRUE(corvandle::test::waitUntil(indexLists));

    for (const QByteArray& stale : {QByteArray(), QByteArray("[MIME Cache]\ntext/plain=other.desktop;\n")}) {
        QFile index(indexPath);
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write(stale);
        index.close();
        ASSERT_TRUE(installCallbackSchemeHandler(QStringLiteral("/opt/corvandle"), schemes, {applications, {}}));
        EXPECT_TRUE(corvandle::test::waitUntil(indexLists)) << stale.toStdString();
    }
}

// An installed copy's entry has the same name and lists the same schemes: the
// program's own would hide it (the desktop reads the user's folder first), so
// it is never written over one, nor left in front of one.
TEST(CallbackSchemeRegistration, AnInstalledEntryKeepsPrecedence)
{
    const QStringList schemes{QStringLiteral("corvandlemac")};
    const QByteArray installed = "[Desktop Entry]\nType=Application\nName=Corvandle\nExec=corvandle %u\n"
                                 "Icon=corvandle\nMimeType=x-scheme-handler/corvandlemac;\n";
    const auto write = [](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    };
    const auto read = [](const QString& path) -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    };
    const struct {
        const char* name;
        bool ourEarlierEntry; // the user's folder holds the program's own entry from an earlier start
        bool installedInUserFolder; // installed with the prefix ~/.local
    } cases[] = {
        {"installed for all users", false, false},
        {"installed after the program had written its own", true, false},
        {"installed into the user's own folder", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        const EntryFolders folders{data.filePath(QStringLiteral("home/applications")),
                                   {data.filePath(QStringLiteral("usr-local/applications")),
                                    data.filePath(QStringLiteral("usr/applications"))}};
        const QString userEntry = folders.user + QStringLiteral("/corvandle.desktop");
        if (c.ourEarlierEntry) {
            ASSERT_TRUE(installCallbackSchemeHandler(QStringLiteral("/opt/corvandle"), schemes, folders));
            ASSERT_TRUE(QFile::exists(userEntry));
        }
        const QString installedEntry =
            (c.installedInUserFolder ? folders.user : folders.installed[1]) + QStringLiteral("/corvandle.desktop");
        ASSERT_TRUE(write(installedEntry, installed));

        const auto handler = installCallbackSchemeHandler(QStringLiteral("/home/ada/src/build/corvandle"), schemes, folders);

        ASSERT_TRUE(handler) << handler.error().toStdString();
        EXPECT_EQ(*handler, CallbackHandler::Installed);
        EXPECT_EQ(read(installedEntry), installed) << "the installed entry is left as it is";
        if (!c.installedInUserFolder) {
            EXPECT_FALSE(QFile::exists(userEntry));
        }
    }
}
