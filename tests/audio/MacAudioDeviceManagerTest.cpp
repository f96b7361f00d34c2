/*
 * Tests MacAudioDeviceManager over a fake device catalog: that it reads and stores the chosen
 * input UID in QSettings, announces only real changes, offers only real inputs sorted by name, and
 * keeps or resets the stored choice when a refresh finds the device gone. Each fixture test first
 * points QSettings' user scope at a fresh temporary folder, so any manager built later reads and
 * writes there alone. The free functions sortByName and isDefaultInputDeviceRunningSomewhere are
 * checked directly, the sort against a table of locales.
 */
#include "audio/MacAudioDeviceManager.h"

#include "support/FakeInputDeviceCatalog.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace corvandle::audio {
namespace {

using test::FakeInputDeviceCatalog;

const QString kSystemDefault = QString::fromLatin1(MacAudioDeviceManager::kSystemDefaultDeviceUID);
const QString kKey = QString::fromLatin1(MacAudioDeviceManager::kSelectedInputDeviceUIDKey);

// Channels default to 1, so a listing counts as an input unless a test passes 0, as the speakers
// listing does.
InputDeviceListing mic(AudioDeviceID id, const char* uid, const char* name, std::uint32_t channels = 1)
{
    return {id, QString::fromUtf8(uid), QString::fromUtf8(name), channels};
}

// Every test gets user settings of its own in a fresh folder.
class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_settingsDir.isValid());
        // This must happen before any QSettings object is made in the test, or the manager would
        // read the real user settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    }

    // Gives an invalid QVariant when nothing is stored, so a comparison with a UID then fails.
    static QVariant storedSelection() { return QSettings().value(kKey); }
    static void storeSelection(const QString& uid) { QSettings().setValue(kKey, uid); }

    QTemporaryDir m_settingsDir;
    FakeInputDeviceCatalog m_catalog;
};

TEST_F(DeviceManagerTest, CreationReadsTheStoredChoiceAndListsDevices)
{
    // The listings arrive out of name order, so the expected Built-in-before-USB list shows the
    // manager sorted them.
    m_catalog.setListings({mic(3, "usb", "USB Mic"), mic(0, "builtin", "Built-in Mic")});
    {
        MacAudioDeviceManager manager(m_catalog);
        EXPECT_EQ(manager.selectedDeviceUID(), kSystemDefault);
        EXPECT_EQ(manager.inputDevices(),
                  (QList<MacAudioInputDevice>{{0, "builtin", "Built-in Mic"}, {3, "usb", "USB Mic"}}));
        // Construction lists the devices exactly once.
        EXPECT_EQ(m_catalog.listCalls(), 1);
    }
    // The first manager is already destroyed here, so only the second one reads this stored value,
    // at construction.
    storeSelection(QStringLiteral("usb"));
    MacAudioDeviceManager manager(m_catalog);
    EXPECT_EQ(manager.selectedDeviceUID(), QStringLiteral("usb"));
}

TEST_F(DeviceManagerTest, EveryAssignmentIsStoredButOnlyChangesAreAnnounced)
{
    m_catalog.setListings({mic(1, "usb", "USB Mic")});
    MacAudioDeviceManager manager(m_catalog);
    int announcements = 0;
    QObject::connect(&manager, &MacAudioDeviceManager::selectedDeviceUIDChanged, [&] { ++announcements; });

    manager.setSelectedDeviceUID(QStringLiteral("usb"));
    EXPECT_EQ(storedSelection(), QStringLiteral("usb"));
    EXPECT_EQ(announcements, 1);

    // With the key removed, assigning the same UID stores it again but adds no announcement: the
    // setter writes every time and signals only on change.
    QSettings().remove(kKey);
    manager.setSelectedDeviceUID(QStringLiteral("usb"));
    EXPECT_EQ(storedSelection(), QStringLiteral("usb"));
    EXPECT_EQ(announcements, 1);

    // Through the property system, as a picker bound to it would write.
    manager.setProperty("selectedDeviceUID", kSystemDefault);
    // The property write goes through the same setter: stored and announced, making two.
    EXPECT_EQ(storedSelection(), kSystemDefault);
    EXPECT_EQ(announcements, 2);
}

TEST_F(DeviceManagerTest, OffersOnlyRealInputsThatAreNotOurOwnCaptureDevices)
{
    // Ids 1, 3 and 4 must be dropped: no channels, our tap's UID, our aggregate's name. Id 5 stays
    // because its lower-case look-alikes do not match.
    m_catalog.setListings({
        mic(1, "speakers", "Speakers", 0),                  // output only
        mic(2, "usb", "USB Mic", 2),
        mic(3, "com.corvandle.CorvandleTap.42", "Tap", 2),  // our process tap
        mic(4, "aggregate-7", "Corvandle Aggregate", 2),    // our aggregate device
        mic(5, "corvandletap-lookalike", "corvandle fan mic", 1), // the checks are case-sensitive
    });
    MacAudioDeviceManager manager(m_catalog);
    // Id 5 sorts first because "corvandle fan mic" precedes "USB Mic" once case is ignored.
    EXPECT_EQ(manager.inputDevices(), (QList<MacAudioInputDevice>{
                                          {5, "corvandletap-lookalike", "corvandle fan mic"},
                                          {2, "usb", "USB Mic"},
                                      }));
}

struct SortCase {
    const char* label;
    const char* locale;
    std::vector<const char*> enumerated;
    // Each device's id is its index here, so the ids read back after sorting give this order
    // directly.
    std::vector<int> expectedOrder; // indices into `enumerated`
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.label; }

class SortByNameTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortByNameTest, SortsCaseInsensitivelyInTheLocaleAndKeepsTiesInEnumerationOrder)
{
    const SortCase& c = GetParam();
    QList<MacAudioInputDevice> devices;
    for (size_t i = 0; i < c.enumerated.size(); ++i)
        devices.append({AudioDeviceID(i), QStringLiteral("uid-%1").arg(i), QString::fromUtf8(c.enumerated[i])});

    // The locale decides where accented letters fall, as the German and Swedish rows below show.
    sortByName(devices, QLocale(QString::fromLatin1(c.locale)));

    std::vector<int> order;
    for (const auto& device : devices)
        order.push_back(int(device.id()));
    EXPECT_EQ(order, c.expectedOrder);
}

// For example, "alpha 1" (3), "ALPHA 2" (1), "beta" (0), "Gamma" (2) gives {3, 1, 0, 2}; in sv_SE
// Ö follows Z, so Orange (2), Zeta (0), Öra (1).
INSTANTIATE_TEST_SUITE_P(
    Table, SortByNameTest,
    ::testing::Values(
        SortCase{"case_ties_stay_in_order", "en_US", {"b Mic", "A Mic", "a mic"}, {1, 2, 0}},
        SortCase{"equal_names_reversed", "en_US", {"mic", "MIC", "Mic"}, {0, 1, 2}},
        SortCase{"case_does_not_group_capitals_first", "en_US", {"beta", "ALPHA 2", "Gamma", "alpha 1"}, {3, 1, 0, 2}},
        SortCase{"accents_sort_with_their_letter", "en_US", {"Zoom Mic", "\u00c9couteurs", "Echo"}, {2, 1, 0}},
        SortCase{"german_o_umlaut_is_an_o", "de_DE", {"Zeta", "\u00d6ra", "Orange"}, {1, 2, 0}},
        SortCase{"swedish_o_umlaut_follows_z", "sv_SE", {"Zeta", "\u00d6ra", "Orange"}, {2, 0, 1}}),
    [](const auto& info) { return std::string(info.param.label); });

// How a refresh treats a stored choice of "usb", by what the platform lists.
struct ResetCase {
    const char* label;
    // Changes what the catalog lists between construction and the refresh.
    std::function<void(FakeInputDeviceCatalog&)> platform;
    // Expected both in the manager and in the settings.
    const char* expectedSelection;
    // nullopt means recording falls back to the system default device.
    std::optional<AudioDeviceID> expectedID;
};

void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.label; }

class SelectionResetTest : public DeviceManagerTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(SelectionResetTest, RefreshKeepsOrResetsTheStoredChoice)
{
    const ResetCase& c = GetParam();
    storeSelection(QStringLiteral("usb"));
    m_catalog.setListings({mic(0, "usb", "USB Mic"), mic(4, "builtin", "Built-in Mic")});
    MacAudioDeviceManager manager(m_catalog);
    ASSERT_EQ(manager.selectedDeviceID(), AudioDeviceID(0)); // index 0 is a real device

    c.platform(m_catalog);
    manager.refreshDevices();

    EXPECT_EQ(manager.selectedDeviceUID(), QString::fromLatin1(c.expectedSelection));
    EXPECT_EQ(storedSelection(), QString::fromLatin1(c.expectedSelection));
    EXPECT_EQ(manager.selectedDeviceID(), c.expectedID);
    // The next launch starts from what was stored.
    EXPECT_EQ(MacAudioDeviceManager(m_catalog).selectedDeviceUID(), QString::fromLatin1(c.expectedSelection));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectionResetTest,
    ::testing::Values(
        ResetCase{"still_plugged_in_with_a_new_id",
                  [](auto& p) { p.setListings({mic(9, "usb", "USB Mic")}); }, "usb", AudioDeviceID(9)},
        ResetCase{"unplugged", [](auto& p) { p.setListings({mic(4, "builtin", "Built-in Mic")}); },
                  "__system_default__", std::nullopt},
        ResetCase{"only_devices_that_are_not_offered",
                  [](auto& p) { p.setListings({mic(0, "usb", "USB Mic", 0)}); }, "__system_default__",
                  std::nullopt},
        // The list says nothing about the device: keep the choice, record from the default meanwhile.
        ResetCase{"list_unreadable", [](auto& p) { p.failListing(); }, "usb", std::nullopt},
        ResetCase{"list_empty", [](auto& p) { p.setListings({}); }, "usb", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(DeviceManagerTest, TheSystemDefaultChoiceNeverNamesADevice)
{
    // A device whose UID equals the system-default value still gives no device id.
    m_catalog.setListings({mic(7, "__system_default__", "Odd Device")});
    MacAudioDeviceManager manager(m_catalog);
    EXPECT_EQ(manager.selectedDeviceUID(), kSystemDefault);
    EXPECT_EQ(manager.selectedDeviceID(), std::nullopt);
}

TEST_F(DeviceManagerTest, AFailedListEmptiesTheDevicesAndAnnouncesIt)
{
    m_catalog.setListings({mic(1, "usb", "USB Mic")});
    MacAudioDeviceManager manager(m_catalog);
    int announcements = 0;
    QObject::connect(&manager, &MacAudioDeviceManager::inputDevicesChanged, [&] { ++announcements; });

    // A failed listing empties a previously non-empty list and counts as one change.
    m_catalog.failListing();
    manager.refreshDevices();
    EXPECT_TRUE(manager.inputDevices().isEmpty());
    EXPECT_EQ(announcements, 1);
}

TEST(DefaultInputInUseTest, IsTrueOnlyWhenThePlatformSaysSo)
{
    FakeInputDeviceCatalog catalog;
    catalog.setDefaultInputRunning(true);
    EXPECT_TRUE(isDefaultInputDeviceRunningSomewhere(catalog));
    catalog.setDefaultInputRunning(false);
    EXPECT_FALSE(isDefaultInputDeviceRunningSomewhere(catalog));
    // A failed query reads as not running.
    catalog.failRunningQuery();
    EXPECT_FALSE(isDefaultInputDeviceRunningSomewhere(catalog));
}

} // namespace
} // namespace corvandle::audio
