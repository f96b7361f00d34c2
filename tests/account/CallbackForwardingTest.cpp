#include "account/CallbackSchemeRegistration.h"
#include "account/DBusCallbackReceiver.h"

#include "ScriptedBrowser.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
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

    ASSERT_TRUE(installCallbackSchemeHandler(QStringLiteral("/opt/corvandle"), schemes, applications));
    QFile entry(applications + QStringLiteral("/corvandle.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray first = entry.readAll();
    EXPECT_TRUE(first.contains("Exec=/opt/corvandle %u"));
    entry.close();

    // A moved program rewrites the entry.
    ASSERT_TRUE(installCallbackSchemeHandler(QStringLiteral("/usr/bin/corvandle"), schemes, applications));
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

    ASSERT_TRUE(installCallbackSchemeHandler(QStringLiteral("/opt/corvandle"), schemes, applications));
    EXPECT_TRUE(corvandle::test::waitUntil(indexLists));

    for (const QByteArray& stale : {QByteArray(), QByteArray("[MIME Cache]\ntext/plain=other.desktop;\n")}) {
        QFile index(indexPath);
        ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
        index.write(stale);
        index.close();
        ASSERT_TRUE(installCallbackSchemeHandler(QStringLiteral("/opt/corvandle"), schemes, applications));
        EXPECT_TRUE(corvandle::test::waitUntil(indexLists)) << stale.toStdString();
    }
}
