// The preferences' view model on the coordinator's system service, detector,
// calendar and device manager over fakes of their doors, without a window.

#include "common/Texts.h"
#include "support/CoordinatorOnFakes.h"
#include "support/FakePrograms.h"
#include "support/ScopedEnvironment.h"
#include "support/WaitUntil.h"
#include "ui/popover/PreferencesModel.h"

#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvandle::ui {
namespace {

using audio::InputDeviceListing;
using audio::MacAudioInputDevice;
using test::CoordinatorOnFakes;

// The value the system-default option carries. The tests compare it as a literal.
const QString kSystemDefault = QStringLiteral("__system_default__");

// Builds the model from four of the rig's coordinator's services, so every change it makes lands
// in the rig's services and settings.
PreferencesModel makeModel(const CoordinatorOnFakes& rig)
{
    const app::CorvandleMacCoordinator& coordinator = rig.coordinator();
    return PreferencesModel(coordinator.systemService(), coordinator.meetingDetector(), coordinator.calendarService(),
                            coordinator.deviceManager());
}

TEST(MicrophoneOptions, SystemDefaultFirstThenTheDevicesInListOrder)
{
    // An empty device list still gives the system-default entry.
    EXPECT_EQ(microphoneOptions({}), (QList<MicrophoneOption>{{QStringLiteral("System default"), kSystemDefault}}));
    const QList<MacAudioInputDevice> devices{{7, QStringLiteral("usb-mic"), QStringLiteral("USB <b>Mic</b>")},
                                             {3, QStringLiteral("builtin"), QStringLiteral("Built-in")}};
    // Devices follow the system default in the order given (usb-mic before builtin), titles keep
    // their markup, and the numeric first field does not appear in the options.
    EXPECT_EQ(microphoneOptions(devices), (QList<MicrophoneOption>{{QStringLiteral("System default"), kSystemDefault},
                                                                   {QStringLiteral("USB <b>Mic</b>"), "usb-mic"},
                                                                   {QStringLiteral("Built-in"), "builtin"}}));
}

TEST(PreferencesModel, PickerShowsAndStoresTheChoice)
{
    CoordinatorOnFakes rig;
    audio::MacAudioDeviceManager& devices = rig.make().deviceManager();
    // The listings are given B Mic first. The options sort them by name, so A Mic is at 1 and B
    // Mic at 2.
    rig.catalog.setListings({InputDeviceListing{3, QStringLiteral("b-mic"), QStringLiteral("B Mic"), 1},
                             InputDeviceListing{5, QStringLiteral("a-mic"), QStringLiteral("A Mic"), 2}});
    devices.refreshDevices();
    PreferencesModel model = makeModel(rig);
    // With no stored choice, the system default at index 0 is selected.
    EXPECT_EQ(model.selectedMicrophoneIndex(), 0) << "the system default";

    model.chooseMicrophone(2); // "B Mic": the list is sorted by name
    // The choice goes to the device manager and is also written to QSettings under the manager's
    // key.
    EXPECT_EQ(devices.selectedDeviceUID(), QStringLiteral("b-mic"));
    EXPECT_EQ(QSettings().value(audio::MacAudioDeviceManager::kSelectedInputDeviceUIDKey).toString(),
              QStringLiteral("b-mic"));
    EXPECT_EQ(model.selectedMicrophoneIndex(), 2);

    // An index past the last option is ignored, and the earlier choice stays.
    model.chooseMicrophone(9);
    EXPECT_EQ(devices.selectedDeviceUID(), QStringLiteral("b-mic")) << "no such entry";

    // A choice whose device cannot be listed now shows as no choice.
    rig.catalog.failListing();
    devices.refreshDevices();
    EXPECT_EQ(model.microphoneOptions().size(), 1);
    // With listing failed, only the system default is offered. A stored uid missing from the
    // options shows as -1, not as the default.
    EXPECT_EQ(model.selectedMicrophoneIndex(), -1);
}

TEST(PreferencesModel, UpdateRowBeforeDuringAndAfterACheck)
{
    const struct {
        texts::Language language;
        const char* title;
        const char* check;
        const char* update;
        const char* checking;
        const char* found;
    } languages[] = {
        {texts::Language::English, "App Updates", "Check Updates", "Update", "Checking for updates…", "Update available (v3.2.0)"},
        {texts::Language::SimplifiedChinese, "软件更新", "检查更新", "下载更新", "正在检查更新…", "发现新版本 v3.2.0"},
    };
    for (const auto& language : languages) {
        // Every text of the row comes from the installed translations.
        ASSERT_TRUE(texts::install(language.language));
        // A new rig for each language, so the update check starts idle each time.
        CoordinatorOnFakes rig;
        rig.make();
        PreferencesModel model = makeModel(rig);
        EXPECT_EQ(model.updatesTitle(), language.title);
        EXPECT_EQ(model.versionText(), QStringLiteral("Corvandle v") + integration::MacSystemService::appVersion());
        EXPECT_EQ(model.updateButtonTitle(), language.check);
        EXPECT_TRUE(model.updateButtonEnabled());
        EXPECT_FALSE(model.updateFound());

        // The site serves 3.2.0 and holds its answers, so the check is still running when the row
        // is read.
        rig.serveUpdateManifest(QStringLiteral("3.2.0"), true);
        model.pressUpdateButton();
        // While checking, the button keeps its "check" title but is disabled.
        EXPECT_EQ(model.updateStatusMessage(), language.checking);
        EXPECT_EQ(model.updateButtonTitle(), language.check);
        EXPECT_FALSE(model.updateButtonEnabled()) << "greyed out while a check runs";

        // Once the held manifest request is released, the check finishes and the button turns into
        // the update action.
        ASSERT_TRUE(rig.server.waitForHeld(1));
        rig.server.releaseHeld();
        ASSERT_TRUE(test::waitUntil([&] { return model.updateFound(); }));
        EXPECT_EQ(model.updateStatusMessage(), language.found);
        EXPECT_EQ(model.updateButtonTitle(), language.update);
        EXPECT_TRUE(model.updateButtonEnabled());

        // The second press opens the download URL on the loopback site. Exactly one manifest
        // request in total shows it does not check again.
        model.pressUpdateButton();
        EXPECT_EQ(rig.openedUrls, QList<QUrl>{rig.server.url(QStringLiteral("/download/Corvandle.AppImage"))});
        const auto manifestRequests = test::FakeHttpServer::route("GET", "/desktop-version.json");
        EXPECT_EQ(rig.server.requestsMatching(manifestRequests).size(), 1) << "the update button opens, it does not check";
    }
    // English is installed again, so later tests read English texts.
    texts::install(texts::Language::English);
}

TEST(PreferencesModel, LaunchAtLoginShowsTheStatusReadBack)
{
    // The same steps for a login item that registers and one that refuses.
    for (const bool refuses : {false, true}) {
        CoordinatorOnFakes rig;
        rig.make();
        if (refuses)
            rig.refuseLoginItems();
        PreferencesModel model = makeModel(rig);
        // The switch shows what the login item reads back, not the value that was set.
        model.setLaunchAtLogin(true);
        EXPECT_EQ(model.launchAtLoginEnabled(), !refuses) << (refuses ? "registration refused" : "registered");
        // The autostart entry file exists only when registration succeeded.
        EXPECT_EQ(QFileInfo::exists(rig.loginItem.entryPath()), !refuses);
    }
}

// Mended: with none of the desktop's settings programs installed, Open Settings
// did nothing at all. Now its row says what to open instead, until a press
// that opens settings.
TEST(PreferencesModel, OpenSettingsWithoutTheDesktopsSettingsSaysWhatToOpen)
{
    // PATH points at an empty temporary folder, and the desktop is named, so no settings program
    // can be found.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const test::ScopedEnvironment path("PATH", QFile::encodeName(bin.path()));
    const test::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", QByteArray("XFCE"));
    CoordinatorOnFakes rig;
    rig.make();
    PreferencesModel model = makeModel(rig);
    // Before any press, every help line is empty.
    EXPECT_TRUE(model.microphoneSettingsHelp().isEmpty());
    EXPECT_TRUE(model.systemAudioSettingsHelp().isEmpty());
    EXPECT_TRUE(model.calendarSettingsHelp().isEmpty());

    const QString sound =
        QStringLiteral("No sound settings app found. Open your desktop's sound settings (e.g. pavucontrol).");
    const QString calendar = QStringLiteral(
        "No calendar settings app found. Add your calendar in Evolution or GNOME Online Accounts.");
    // Each press with no program found sets that row's line. The microphone and system audio rows
    // share the sound text.
    model.openMicrophonePrivacySettings();
    model.openScreenCapturePrivacySettings();
    model.openCalendarPrivacySettings();
    EXPECT_EQ(model.microphoneSettingsHelp(), sound);
    EXPECT_EQ(model.systemAudioSettingsHelp(), sound);
    EXPECT_EQ(model.calendarSettingsHelp(), calendar);

    // The mixer installed since: the next press opens it, and the line goes.
    ASSERT_TRUE(test::installFakeProgram(bin.path(), QStringLiteral("pavucontrol")));
    QSignalSpy changed(&model, &PreferencesModel::changed);
    // This press opens the mixer, clears only this row's line, and emits changed exactly once.
    model.openScreenCapturePrivacySettings();
    EXPECT_TRUE(model.systemAudioSettingsHelp().isEmpty());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.microphoneSettingsHelp(), sound) << "another row's line stays";
    // The program runs on its own, so the test waits until the fake has recorded its arguments.
    ASSERT_TRUE(test::waitUntil(
        [&] { return test::fakeProgramArguments(bin.path(), QStringLiteral("pavucontrol")).has_value(); }));
    EXPECT_EQ(*test::fakeProgramArguments(bin.path(), QStringLiteral("pavucontrol")),
              QStringList{QStringLiteral("--tab=3")});
}

TEST(PreferencesModel, EverySwitchGoesThroughItsServiceAlsoForTheValueItHas)
{
    CoordinatorOnFakes rig;
    rig.make();
    PreferencesModel model = makeModel(rig);
    // All three switches start on. Setting them on again checks that each setter still goes
    // through its service.
    ASSERT_TRUE(model.globalHotkeysEnabled());
    ASSERT_TRUE(model.autoDetectEnabled());
    ASSERT_TRUE(model.reminderEnabled());
    const int registrations = rig.hotKeys.registrations();

    model.setGlobalHotkeysEnabled(true);
    model.setAutoDetectEnabled(true);
    model.setReminderEnabled(true);
    // Setting the hot keys on again registers them once more. All three settings are written even
    // though they did not change.
    EXPECT_EQ(rig.hotKeys.registrations(), registrations + 1) << "the keys are registered again";
    QSettings settings;
    EXPECT_TRUE(settings.value(integration::MacSystemService::kGlobalHotkeysEnabledKey).toBool());
    EXPECT_TRUE(settings.value(integration::MacMeetingDetector::kAutoDetectMeetingsKey).toBool());
    EXPECT_TRUE(settings.value(integration::MacCalendarService::kReminderEnabledKey).toBool());

    // Turning the hot keys off unregisters every key.
    model.setGlobalHotkeysEnabled(false);
    EXPECT_TRUE(rig.hotKeys.keys().empty());
    EXPECT_FALSE(model.globalHotkeysEnabled());
}

} // namespace
} // namespace corvandle::ui
