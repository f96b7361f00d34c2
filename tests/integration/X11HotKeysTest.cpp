/*
 * Tests the X11 global hot keys through MacSystemService, using real key grabs on the test X
 * server and presses sent by the external xdotool tool. ProbeClient, a second X client, tries the
 * same grab to see whether the combination is free. The fixture points QSettings and the autostart
 * entry at a temporary directory, builds the service from fakes plus a real X11HotKeys, and counts
 * toggle and bookmark callbacks. Each test calls createService before pressing keys, since the
 * callbacks are registered there.
 */
#include "integration/X11HotKeys.h"

#include "common/QtHttpClient.h"
#include "integration/MacSystemService.h"
#include "integration/XdgAutostartLoginItem.h"
#include "support/FakeCalendarSource.h"
#include "support/FakeMicrophoneAccess.h"
#include "support/WaitUntil.h"

#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace corvandle::integration {
namespace {

// The probe grabs by raw keycode, so this must be R's code on the test server for its grab to
// collide with the toggle's.
constexpr xcb_keycode_t kKeycodeR = 27;
constexpr std::uint16_t kSuperShift = XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT; // Xvfb's default map

// True only when xdotool ran and exited with 0; a program that cannot start returns a negative
// code and so false.
bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Another X client, as a second program on the desktop would be.
class ProbeClient {
public:
    ProbeClient() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~ProbeClient() { xcb_disconnect(m_connection); }
    ProbeClient(const ProbeClient&) = delete;
    ProbeClient& operator=(const ProbeClient&) = delete;

    // Whether the server let this client have the combination.
    bool grab(xcb_keycode_t keycode, std::uint16_t modifiers)
    {
        // A checked request: xcb_request_check waits for the server's answer, which is an error
        // when another client already holds this key and modifiers on the root.
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    void ungrab(xcb_keycode_t keycode, std::uint16_t modifiers)
    {
        xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
        // Ungrab has no reply, so the flush is what sends it.
        xcb_flush(m_connection);
    }
    // The keyboard modifiers (locks included) as the server has them now.
    std::uint16_t modifierState()
    {
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        // A failed query reads as no modifiers held.
        const std::uint16_t mask = reply ? reply->mask : 0;
        std::free(reply);
        return mask;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

// The system service with real grabs; presses come from xdotool through the X
// server. Every check that nothing fired is closed by a bookmark press: the
// server delivers in order, so once the bookmark has arrived every earlier press
// has been handled.
class X11HotKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp means no test body runs without an X server.
        if (!m_hotKeys.isAvailable())
            GTEST_SKIP() << "needs an X server (run through scripts/with-test-env.sh)";
        ASSERT_TRUE(m_dir.isValid());
        // Native-format user settings are kept in the temporary directory for this test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    }

    void createService()
    {
        // Built per test after SetUp, so a test can first take the combination with the probe.
        m_service = std::make_unique<MacSystemService>(m_loginItem, m_microphone, m_calendar, m_hotKeys, m_updates);
        m_service->setOnToggleRecordingHotkey([this] { ++m_toggles; });
        m_service->setOnBookmarkHotkey([this] { ++m_bookmarks; });
    }

    // Presses the bookmark keys and waits until that press has arrived.
    void closeWithBookmark()
    {
        // The target is taken before pressing; the exact check afterwards catches a press that
        // fired twice.
        const int expected = m_bookmarks + 1;
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+m")}));
        ASSERT_TRUE(test::waitUntil([&] { return m_bookmarks >= expected; }));
        EXPECT_EQ(m_bookmarks, expected);
    }

    void pressToggleAndExpectOneMore()
    {
        const int expected = m_toggles + 1;
        // waitUntil proves at least one toggle; the bookmark press lets any duplicate arrive
        // before the exact count.
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+r")}));
        ASSERT_TRUE(test::waitUntil([&] { return m_toggles >= expected; }));
        closeWithBookmark();
        EXPECT_EQ(m_toggles, expected);
    }

    X11HotKeys m_hotKeys;
    QTemporaryDir m_dir;
    XdgAutostartLoginItem m_loginItem{m_dir.path() + QStringLiteral("/corvandle"), m_dir.path()};
    test::FakeMicrophoneAccess m_microphone;
    test::FakeCalendarSource m_calendar;
    QtHttpClient m_http;
    // Needed by the service's constructor, built on a default UpdateSite; no test here runs a
    // check.
    UpdateCheck m_updates{m_http, UpdateSite{}};
    std::unique_ptr<MacSystemService> m_service;
    // Counted by the callbacks set in createService, and read by the helpers to decide what to
    // wait for.
    int m_toggles = 0;
    int m_bookmarks = 0;
};

TEST_F(X11HotKeysTest, EachCombinationFiresOnceAndOtherModifiersDoNot)
{
    createService();
    pressToggleAndExpectOneMore();
    closeWithBookmark();

    // Missing or extra modifiers around the same R key; none may toggle, which the following
    // bookmark press confirms.
    for (const char* other : {"shift+r", "super+r", "ctrl+shift+r", "alt+super+shift+r", "r"})
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(other)})) << other;
    closeWithBookmark();
    EXPECT_EQ(m_toggles, 1);
}

TEST_F(X11HotKeysTest, LockKeysDoNotSwitchTheKeysOff)
{
    createService();
    ProbeClient probe;
    // With each lock on, the server reports a different state and the toggle must still fire once.
    // Pressing the lock again restores the earlier state for the next lock.
    for (const char* lock : {"Num_Lock", "Caps_Lock"}) {
        SCOPED_TRACE(lock);
        const std::uint16_t before = probe.modifierState();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(lock)}));
        ASSERT_NE(probe.modifierState(), before) << "the lock is on";
        pressToggleAndExpectOneMore();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(lock)}));
        ASSERT_EQ(probe.modifierState(), before);
    }
}

TEST_F(X11HotKeysTest, HoldingTheKeysFiresOnce)
{
    createService();
    // Holds the combination for 1.5 seconds so any key repeat can occur; only one toggle may
    // result, and a normal press afterwards must still work.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("super+shift+r"), QStringLiteral("sleep"),
                         QStringLiteral("1.5"), QStringLiteral("keyup"), QStringLiteral("super+shift+r")}));
    closeWithBookmark();
    EXPECT_EQ(m_toggles, 1);
    pressToggleAndExpectOneMore();
}

TEST_F(X11HotKeysTest, SwitchingOffReleasesTheCombinationsAndOnTakesThemOnceAgain)
{
    createService();
    // Switched off first, so the probe's successful grab shows the combination was given up.
    m_service->setGlobalHotkeysEnabled(false);
    ProbeClient probe;
    ASSERT_TRUE(probe.grab(kKeycodeR, kSuperShift)) << "released for other programs";
    probe.ungrab(kKeycodeR, kSuperShift);

    // Pressed while off; the exact count of 1 later shows this press did nothing.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+r")}));
    m_service->setGlobalHotkeysEnabled(true);
    // A second enable must not take the combination again, so one press still toggles exactly
    // once.
    m_service->setGlobalHotkeysEnabled(true);
    pressToggleAndExpectOneMore();
    EXPECT_EQ(m_toggles, 1);
    // The probe's grab now fails because the service holds the combination, so there is nothing to
    // ungrab.
    EXPECT_FALSE(probe.grab(kKeycodeR, kSuperShift)) << "held by us again";
}

TEST_F(X11HotKeysTest, ACombinationHeldByAnotherProgramStaysWithItQuietly)
{
    ProbeClient probe;
    // Taken before the service starts, so the service's own grab fails; the service still starts,
    // and the press reaches the probe instead of toggling.
    ASSERT_TRUE(probe.grab(kKeycodeR, kSuperShift));
    createService();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("super+shift+r")}));
    closeWithBookmark();
    EXPECT_EQ(m_toggles, 0);
}

} // namespace
} // namespace corvandle::integration
