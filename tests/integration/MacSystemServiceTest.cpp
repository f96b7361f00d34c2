/*
 * Tests the system service that reports the login-item, microphone and calendar flags, registers
 * the two global hot keys and forwards their presses, together with a few platform pieces beside
 * it. The fixture gives every test its own settings path, autostart folder and PATH, where a fake
 * sound mixer records how it was started instead of opening a window. Hot-key presses go from the
 * fake key source through the service's current instance and the event loop to the installed
 * callbacks. The last tests cover X11 keys without a display, the version fallback and microphone
 * access through the sound server.
 */
#include "integration/MacSystemService.h"

#include "support/FakePrograms.h"
#include "common/AppVersion.h"
#include "common/QtHttpClient.h"
#include "integration/PulseMicrophoneAccess.h"
#include "integration/X11HotKeys.h"
#include "integration/XdgAutostartLoginItem.h"
#include "support/AwaitTask.h"
#include "support/FakeCalendarSource.h"
#include "support/FakeHotKeys.h"
#include "support/FakeMicrophoneAccess.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace corvandle::integration {
namespace {

using test::FakeHotKeys;
using test::FakeMicrophoneAccess;

// Key of the stored hot-key switch, read from the service's constant.
const QString kHotkeysKey = QLatin1String(MacSystemService::kGlobalHotkeysEnabledKey);
// A hot key is matched on both the signature and the key number, so the tests below vary each
// separately.
constexpr HotKeyIdentifier kToggle{MacSystemService::kHotKeySignature, MacSystemService::kToggleRecordingHotKey};
constexpr HotKeyIdentifier kBookmark{MacSystemService::kHotKeySignature, MacSystemService::kBookmarkHotKey};

// Fresh user settings, autostart folder and PATH (holding a fake sound mixer,
// a settings program of any desktop) for every test.
class SystemServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Settings live under the temporary folder, so a switch stored in one test never reaches
        // another.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path() + QStringLiteral("/settings"));
        QDir().mkpath(binDir());
        // The only program on PATH is the fake mixer, so launching the microphone settings records
        // arguments the test can read.
        ASSERT_TRUE(test::installFakeProgram(binDir(), QStringLiteral("pavucontrol")));
    }

    QString binDir() const { return m_dir.path() + QStringLiteral("/bin"); }

    std::unique_ptr<MacSystemService> makeService()
    {
        return std::make_unique<MacSystemService>(m_loginItem, m_microphone, m_calendar, m_hotKeys, m_updates);
    }

    // Runs the presses queued so far (a press reaches the callback from the event loop).
    static void drainEvents() { QCoreApplication::processEvents(); }

    QTemporaryDir m_dir;
    // Declared after m_dir, so the temporary folder exists when this member is initialized; PATH
    // is restored when the fixture is destroyed.
    test::ScopedEnvironment m_path{"PATH", (m_dir.path() + QStringLiteral("/bin")).toUtf8()};
    // Autostart entry for an executable path and folder inside the temporary folder.
    XdgAutostartLoginItem m_loginItem{m_dir.path() + QStringLiteral("/app/corvandle"),
                                      m_dir.path() + QStringLiteral("/autostart")};
    FakeMicrophoneAccess m_microphone;
    test::FakeCalendarSource m_calendar;
    FakeHotKeys m_hotKeys;
    QtHttpClient m_http;
    // Declared after m_http, which it is constructed from.
    UpdateCheck m_updates{m_http, UpdateSite{}};
};

TEST_F(SystemServiceTest, CreationReadsTheFlagsAndRegistersTheKeysWhenSwitchedOn)
{
    // The entry is registered before the service exists, because the service reads the flag when
    // it is created.
    ASSERT_TRUE(m_loginItem.registerItem());
    m_calendar.authorization = CalendarAuthorization::FullAccess;
    auto service = makeService();
    EXPECT_TRUE(service->launchAtLoginEnabled());
    EXPECT_TRUE(service->microphoneAuthorized());
    EXPECT_TRUE(service->calendarAuthorized());
    EXPECT_TRUE(service->globalHotkeysEnabled());
    EXPECT_FALSE(QSettings().contains(kHotkeysKey)) << "the default is not written back";
    // The service registers itself as the current instance; key presses are routed through it.
    EXPECT_EQ(MacSystemService::currentInstance(), service.get());

    // Registered in order: toggle first, then bookmark.
    ASSERT_EQ(m_hotKeys.keys().size(), 2u);
    const HotKey& toggle = m_hotKeys.keys()[0];
    const HotKey& bookmark = m_hotKeys.keys()[1];
    EXPECT_EQ(toggle.identifier, kToggle);
    EXPECT_EQ(bookmark.identifier, kBookmark);
    EXPECT_EQ(toggle.keyPosition, 19); // R
    EXPECT_EQ(bookmark.keyPosition, 50); // M
    EXPECT_EQ(toggle.modifiers, kHotKeyCommand | kHotKeyShift);
    EXPECT_EQ(bookmark.modifiers, kHotKeyCommand | kHotKeyShift);

    // Destroying the service releases both keys and clears the current instance.
    service.reset();
    EXPECT_TRUE(m_hotKeys.keys().empty()) << "destruction releases the keys";
    EXPECT_EQ(MacSystemService::currentInstance(), nullptr);
}

TEST_F(SystemServiceTest, TheHotKeySwitchIsStoredOnEveryAssignmentAndSurvivesARestart)
{
    // Stored false before construction, so the new service registers no keys.
    QSettings().setValue(kHotkeysKey, false);
    auto service = makeService();
    EXPECT_FALSE(service->globalHotkeysEnabled());
    EXPECT_EQ(m_hotKeys.registrations(), 0);

    int changes = 0;
    QObject::connect(service.get(), &MacSystemService::globalHotkeysEnabledChanged, [&] { ++changes; });
    service->setGlobalHotkeysEnabled(true);
    // The second, equal assignment emits no change but registers the keys again; the fake still
    // holds two, one per key.
    service->setGlobalHotkeysEnabled(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(m_hotKeys.registrations(), 2) << "an equal assignment registers again";
    EXPECT_EQ(m_hotKeys.keys().size(), 2u) << "one registration per key";

    // Switching off releases the keys and stores false, which the next service below reads.
    service->setGlobalHotkeysEnabled(false);
    EXPECT_TRUE(m_hotKeys.keys().empty());
    EXPECT_FALSE(QSettings().value(kHotkeysKey).toBool());
    service.reset();
    service = makeService();
    EXPECT_FALSE(service->globalHotkeysEnabled());
    EXPECT_TRUE(m_hotKeys.keys().empty());
}

TEST_F(SystemServiceTest, PressesReachTheirCallbacksThroughTheCurrentInstance)
{
    auto service = makeService();
    // No callbacks installed yet: nothing happens.
    ASSERT_TRUE(m_hotKeys.press(kToggle));
    ASSERT_TRUE(m_hotKeys.press(kBookmark));
    drainEvents();

    int toggles = 0;
    int bookmarks = 0;
    service->setOnToggleRecordingHotkey([&] { ++toggles; });
    service->setOnBookmarkHotkey([&] { ++bookmarks; });

    ASSERT_TRUE(m_hotKeys.press(kToggle));
    // The press is only queued here; the callback runs once the queued events are processed.
    EXPECT_EQ(toggles, 0) << "the callback runs from the event loop, not inside the key handler";
    drainEvents();
    EXPECT_EQ(toggles, 1);
    ASSERT_TRUE(m_hotKeys.press(kBookmark));
    drainEvents();
    EXPECT_EQ(bookmarks, 1);

    // Identifiers the service never registered are ignored.
    const HotKeys::Handler handler = m_hotKeys.handler();
    handler({fourCharCode("XXXX"), MacSystemService::kToggleRecordingHotKey});
    handler({MacSystemService::kHotKeySignature, 3});
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(bookmarks, 1);

    // A press queued when the service goes away finds no service, and no callback runs.
    ASSERT_TRUE(m_hotKeys.press(kToggle));
    service.reset();
    drainEvents();
    EXPECT_EQ(toggles, 1);
    handler(kToggle);
    EXPECT_EQ(toggles, 1);
}

TEST_F(SystemServiceTest, LaunchAtLoginShowsWhatTheAutostartEntrySays)
{
    auto service = makeService();
    EXPECT_FALSE(service->launchAtLoginEnabled());
    int changes = 0;
    QObject::connect(service.get(), &MacSystemService::launchAtLoginEnabledChanged, [&] { ++changes; });
    // Each of the two assignments changes the flag, giving two change signals.
    service->setLaunchAtLogin(true);
    EXPECT_TRUE(service->launchAtLoginEnabled());
    EXPECT_EQ(m_loginItem.status(), LoginItemStatus::Enabled);
    service->setLaunchAtLogin(false);
    EXPECT_FALSE(service->launchAtLoginEnabled());
    // Switching off removes the autostart entry file itself.
    EXPECT_FALSE(QFile::exists(m_loginItem.entryPath()));
    EXPECT_EQ(changes, 2);

    // An entry that cannot be written leaves the switch off.
    XdgAutostartLoginItem unwritable(m_dir.path() + QStringLiteral("/100% sure/corvandle"),
                                     m_dir.path() + QStringLiteral("/autostart"));
    // The flag follows the entry's status, so when the entry cannot be written,
    // setLaunchAtLogin(true) leaves it false.
    MacSystemService refused(unwritable, m_microphone, m_calendar, m_hotKeys, m_updates);
    refused.setLaunchAtLogin(true);
    EXPECT_FALSE(refused.launchAtLoginEnabled());
}

TEST_F(SystemServiceTest, MicrophoneRequestFollowsTheCurrentAnswer)
{
    auto service = makeService();

    // Authorized: the flags are refreshed (the calendar's changed meanwhile).
    m_calendar.authorization = CalendarAuthorization::FullAccess;
    // Already authorized: no prompt, but the flags are read again, so the calendar change before
    // the call shows up.
    test::awaitTask(service->requestMicrophoneAccess());
    EXPECT_TRUE(service->calendarAuthorized());
    EXPECT_EQ(m_microphone.requests(), 0);

    // Not determined: ask, wait for the answer, then refresh everything.
    m_microphone.setAuthorization(MicrophoneAuthorization::NotDetermined);
    service->refreshStatus();
    EXPECT_FALSE(service->microphoneAuthorized());
    bool done = false;
    // Keeps the task alive and sets done when it finishes; the prompt is still open, so done stays
    // false until the answer.
    auto request = test::detail::markDone(service->requestMicrophoneAccess(), &done);
    EXPECT_EQ(m_microphone.requests(), 1);
    EXPECT_FALSE(done);
    // Changed before the answer, so the refresh after it reads WriteOnly, which does not count as
    // authorized.
    m_calendar.authorization = CalendarAuthorization::WriteOnly;
    m_microphone.answer(MicrophoneAuthorization::Authorized);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_TRUE(service->microphoneAuthorized());
    EXPECT_FALSE(service->calendarAuthorized());
    // Granting access launches no settings program.
    EXPECT_FALSE(test::fakeProgramArguments(binDir(), QStringLiteral("pavucontrol")));

    // Denied: the microphone's settings page opens; the flags stay as they were.
    m_microphone.setAuthorization(MicrophoneAuthorization::Denied);
    m_calendar.authorization = CalendarAuthorization::FullAccess;
    // Denied: the fake mixer is launched and no refresh follows, so both flags keep the values
    // from the previous refresh even though the calendar now has full access.
    test::awaitTask(service->requestMicrophoneAccess());
    ASSERT_TRUE(test::waitUntil(
        [&] { return test::fakeProgramArguments(binDir(), QStringLiteral("pavucontrol")).has_value(); }));
    EXPECT_EQ(*test::fakeProgramArguments(binDir(), QStringLiteral("pavucontrol")),
              QStringList{QStringLiteral("--tab=4")});
    EXPECT_TRUE(service->microphoneAuthorized());
    EXPECT_FALSE(service->calendarAuthorized());
}

TEST_F(SystemServiceTest, AServiceGoneDuringTheMicrophonePromptIsLeftAlone)
{
    m_microphone.setAuthorization(MicrophoneAuthorization::NotDetermined);
    auto service = makeService();
    bool done = false;
    auto request = test::detail::markDone(service->requestMicrophoneAccess(), &done);
    service.reset();
    m_microphone.answer(MicrophoneAuthorization::Authorized);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    // Two queries were made before the service went away; a refresh after the answer would have
    // added a third.
    EXPECT_EQ(m_microphone.queries(), 2) << "no refresh after the service was destroyed";
}

TEST(X11HotKeys, WithoutAnXServerConnectionNothingIsGrabbed)
{
    // This suite runs without a GUI application, as the program does on a
    // platform other than X11: the keys are simply not there.
    X11HotKeys hotKeys;
    // With no X server connection the keys are unavailable, and registering or releasing them must
    // still return without effect.
    EXPECT_FALSE(hotKeys.isAvailable());
    hotKeys.registerHotKeys({{{1, 1}, 19, kHotKeyCommand}}, [](HotKeyIdentifier) {});
    hotKeys.unregisterHotKeys();
}

TEST(SystemServiceVersion, TheVersionIsTheProjectVersionWithAFallback)
{
    EXPECT_EQ(MacSystemService::appVersion(), QStringLiteral(CORVANDLE_PROJECT_VERSION));
    // An empty version yields the fallback; any other value is returned as given.
    EXPECT_EQ(versionOrFallback(QString()), QStringLiteral("3.1.0"));
    EXPECT_EQ(versionOrFallback(QStringLiteral("4.0.2")), QStringLiteral("4.0.2"));
}

TEST(PulseMicrophoneAccess, AuthorizedWhenTheSoundServerAcceptsAConnection)
{
    CORVANDLE_REQUIRE_TEST_ENV();
    EXPECT_EQ(PulseMicrophoneAccess().authorization(), MicrophoneAuthorization::Authorized);
    QTemporaryDir nowhere;
    // A socket path inside an empty temporary folder has no server behind it, so access is
    // reported as denied.
    PulseMicrophoneAccess absent(QStringLiteral("unix:") + nowhere.path() + QStringLiteral("/no-server"));
    EXPECT_EQ(absent.authorization(), MicrophoneAuthorization::Denied);
}

} // namespace
} // namespace corvandle::integration
