/*
 * Runs an update check end to end through MacSystemService against a local fake HTTP server,
 * checking the properties and change signals that the views depend on. The server holds the
 * version reply so the test can observe the service mid-check, then releases it. UpdateCheck gets
 * a fixed installed version and a URL opener that records instead of opening. Settings and
 * autostart files are redirected into a temporary directory, so no real configuration is touched.
 */
#include "integration/MacSystemService.h"

#include "common/QtHttpClient.h"
#include "integration/XdgAutostartLoginItem.h"
#include "support/FakeCalendarSource.h"
#include "support/FakeHotKeys.h"
#include "support/FakeHttpServer.h"
#include "support/FakeMicrophoneAccess.h"
#include "support/WaitUntil.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvandle::integration {
namespace {

using test::ScriptedReply;

// The views read the update state through the system service's properties and
// redraw on its change signals.
TEST(SystemServiceUpdates, TheServicePublishesTheUpdateCheck)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This must run before any of the objects below create a QSettings, or they would read the
    // user's real settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());

    test::FakeHttpServer server;
    const QJsonObject entry{{QStringLiteral("version"), QStringLiteral("3.2.0")},
                            {QStringLiteral("downloadUrl"), QStringLiteral("https://dl.example/C.AppImage")}};
    // held() keeps the reply back until releaseHeld(), giving the test a window in which the check
    // is still running.
    server.on("GET", "/desktop-version.json",
              ScriptedReply::json(200, QJsonObject{{QStringLiteral("linux"), entry}}).held());
    BuildSettings settings = BuildSettings::fromBuild();
    settings.updateSiteBaseURL = server.baseUrl();
    QtHttpClient http;
    QList<QUrl> opened;
    // The installed version 3.1.0 is below the served 3.2.0, so the check must report an update.
    UpdateCheck updates(http, UpdateSite::fromSettings(settings), [] { return QStringLiteral("3.1.0"); },
                        [&](const QUrl& url) {
                            opened.append(url);
                            return true;
                        });

    XdgAutostartLoginItem loginItem(dir.path() + QStringLiteral("/corvandle"), dir.path() + QStringLiteral("/autostart"));
    test::FakeMicrophoneAccess microphone;
    test::FakeCalendarSource calendar;
    test::FakeHotKeys hotKeys;
    MacSystemService service(loginItem, microphone, calendar, hotKeys, updates);

    // Counters of each change signal, compared after the check to catch missing or repeated
    // emissions.
    int checking = 0, version = 0, address = 0, status = 0;
    QObject::connect(&service, &MacSystemService::isCheckingUpdatesChanged, [&] { ++checking; });
    QObject::connect(&service, &MacSystemService::availableUpdateVersionChanged, [&] { ++version; });
    QObject::connect(&service, &MacSystemService::availableUpdateURLChanged, [&] { ++address; });
    QObject::connect(&service, &MacSystemService::updateStatusMessageChanged, [&] { ++status; });

    // Called by name through the meta-object, as a view would call it, which also proves the
    // method is invokable.
    ASSERT_TRUE(QMetaObject::invokeMethod(&service, "checkForUpdates", Q_ARG(bool, false)));
    EXPECT_TRUE(service.property("isCheckingUpdates").toBool());
    EXPECT_EQ(service.property("updateStatusMessage").toString(), QStringLiteral("Checking for updates…"));
    // Waits until the request has actually reached the server before letting it through.
    ASSERT_TRUE(server.waitForHeld(1));
    server.releaseHeld();
    ASSERT_TRUE(test::waitUntil([&] { return !service.isCheckingUpdates(); }));

    // The checking flag changes twice, to true and back to false, and the status message changes
    // twice, to checking and then to update available, while the version and URL are set once.
    EXPECT_EQ(checking, 2);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(address, 1);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(service.property("availableUpdateVersion").toString(), QStringLiteral("3.2.0"));
    EXPECT_EQ(service.property("availableUpdateURL").toUrl(), QUrl(QStringLiteral("https://dl.example/C.AppImage")));
    EXPECT_EQ(service.property("updateStatusMessage").toString(), QStringLiteral("Update available (v3.2.0)"));

    // The download page opened is the URL taken from the served entry, delivered once to the
    // recording opener.
    ASSERT_TRUE(QMetaObject::invokeMethod(&service, "openDownloadPage"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://dl.example/C.AppImage"))});
}

} // namespace
} // namespace corvandle::integration
