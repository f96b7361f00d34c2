// The recorder panel's sections (call banner, next-meeting card, recent
// recordings) and the preferences page, on the coordinator over fakes, alone
// and inside the popover.

#include "ScreenshotFixtures.h"
#include "support/ManualDelays.h"
#include "support/CoordinatorOnFakes.h"
#include "support/ScopedEnvironment.h"
#include "ui/popover/DetectedCallBannerModel.h"
#include "ui/popover/NextMeetingCardModel.h"
#include "ui/popover/PreferencesModel.h"
#include "ui/popover/RecentRecordingsModel.h"
#include "ui/rig/PopoverRig.h"

#include <QTemporaryDir>

namespace {

using namespace corvandle;
using integration::CalendarAuthorization;
using integration::CalendarEvent;
using library::MacLiveNote;
using library::MacRecordingItem;
using library::MacSyncDestination;
using library::MacSyncState;
using test::CoordinatorOnFakes;
using test::meetingEvent;
using test::ScreenshotFixture;

// Section views live under the popover views folder; e.g. view("NextMeetingCard.qml") names
// qrc:/qt/qml/Corvandle/Views/popover/NextMeetingCard.qml.
QUrl view(const char* file)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Corvandle/Views/popover/") + QLatin1String(file));
}

// PanelShot.qml is the host; it takes the section's view URL and the model as properties.
const QUrl kShot(QStringLiteral("qrc:/qt/qml/Corvandle/Screenshots/PanelShot.qml"));

// The two keys, view and model, are the properties handed to kShot.
QVariantMap shot(const QUrl& section, QObject* model)
{
    return {{QStringLiteral("view"), section}, {QStringLiteral("model"), QVariant::fromValue(model)}};
}

// The coordinator over fakes, for as long as the shot's objects live.
class Rig : public QObject {
public:
    // Parented to owner, so the fakes are destroyed with the shot's objects.
    explicit Rig(QObject& owner) : QObject(&owner) {}
    CoordinatorOnFakes fakes;
};

CoordinatorOnFakes& services(QObject& owner, const CoordinatorOnFakes::Setup& setup = {})
{
    // Each call makes a new Rig, so every fixture gets its own coordinator; when no setup is
    // passed, a default-constructed one is used.
    CoordinatorOnFakes& fakes = (new Rig(owner))->fakes;
    fakes.make(setup);
    return fakes;
}

ui::RecordingStarter noStart()
{
    // The starter ignores its title, so pressing record in a shot starts nothing.
    return [](const QString&) {};
}

// Detected calls and the calendar.

QVariantMap banner(QObject& owner)
{
    CoordinatorOnFakes& s = services(owner);
    // The fake reports a call from the given bundle identifier, so the banner has a call to show.
    s.detectCall(QStringLiteral("us.zoom.xos"));
    return shot(view("DetectedCallBanner.qml"),
                new ui::DetectedCallBannerModel(s.coordinator().meetingDetector(), s.coordinator().audioEngine(),
                                                noStart(), &owner));
}

QVariantMap meetingCard(QObject& owner, const QList<CalendarEvent>& events, bool access = true)
{
    CoordinatorOnFakes& s = services(owner);
    // With access false, the calendar is left as the rig made it; the meeting-connect fixture uses
    // this.
    if (access)
        s.setCalendar(CalendarAuthorization::FullAccess, events);
    const app::CorvandleMacCoordinator& coordinator = s.coordinator();
    // The card's clock always returns the rig's kNow, so the event offsets from meetingEvent draw
    // the same on every run.
    return shot(view("NextMeetingCard.qml"),
                new ui::NextMeetingCardModel(coordinator.calendarService(), coordinator.systemService(),
                                             coordinator.audioEngine(), noStart(),
                                             [] { return CoordinatorOnFakes::kNow; }, &owner));
}

// The recent list.

const MacSyncDestination kTeam = MacSyncDestination::team(QStringLiteral("t1"), QStringLiteral("Sales"));

MacLiveNote note(double seconds, const QString& text)
{
    // Every note gets a fresh id, and its creation time is kNow.
    return MacLiveNote{QUuid::createUuid(), seconds, text, CoordinatorOnFakes::kNow};
}

// Ten recordings, newest first, the six newest in every state a row can show.
QList<MacRecordingItem> tenRecordings()
{
    using test::recordingItem;
    // The six newest rows cover synced to a team, transcribing, synced with a folder and notes,
    // failed with a message, pending with markup in its title, and plain synced.
    MacRecordingItem delivering = recordingItem(QStringLiteral("Weekly planning"), MacSyncState::synced, 1834, kTeam);
    MacRecordingItem review = recordingItem(QStringLiteral("Quarterly review with the whole sales team and guests"),
                                            MacSyncState::synced, 3725, kTeam);
    review.folderName = QStringLiteral("Q3");
    // The second note has empty text and sits at 3725 s, the recording's own length.
    review.liveNotes = {note(75.9, QStringLiteral("Pricing")), note(3725, QString())};
    MacRecordingItem failed = recordingItem(QStringLiteral("Customer call"), MacSyncState::failed, 912);
    failed.syncErrorMessage = QStringLiteral("Sign in to your cloud account to upload recordings, then try again.");
    QList<MacRecordingItem> list{
        delivering,
        recordingItem(QStringLiteral("Standup"), MacSyncState::transcribing, 65),
        review,
        failed,
        recordingItem(QStringLiteral("Left waiting <b>last time</b>"), MacSyncState::pending, 300),
        recordingItem(QStringLiteral("1:1 with Mia"), MacSyncState::synced, 1500),
    };
    // i runs from 7 to 10, so four rows are added, taking the list to ten; their lengths are 420,
    // 480, 540 and 600 s.
    for (int i = 7; i <= 10; ++i)
        list.append(recordingItem(QStringLiteral("Older %1").arg(i), MacSyncState::synced, 60.0 * i));
    return list;
}

// Both pointers belong to the owner: the fakes through their Rig, the model through its parent.
struct RecentList {
    CoordinatorOnFakes* services;
    ui::RecentRecordingsModel* model;
};

// The setup's library seeds the rig with items.
RecentList recentList(QObject& owner, const QList<MacRecordingItem>& items)
{
    CoordinatorOnFakes::Setup setup;
    setup.library = items;
    CoordinatorOnFakes& s = services(owner, setup);
    // The copied mark stays: its clearing never comes.
    auto* delays = new test::ManualDelays;
    // The delays are given no parent, so they are deleted once the owner is destroyed.
    QObject::connect(&owner, &QObject::destroyed, [delays] { delete delays; });
    auto* model = new ui::RecentRecordingsModel(s.coordinator().syncCoordinator(), *delays, &owner);
    return {&s, model};
}

QVariantMap recent(QObject& owner, int count)
{
    // mid(0, count) keeps the first count rows; with 0 the list is empty, which is the recent-0
    // shot.
    return shot(view("RecentRecordingsSection.qml"), recentList(owner, tenRecordings().mid(0, count)).model);
}

// The newest recording's delivery running, held at the service.
QVariantMap recentWithDelivery(QObject& owner, int count)
{
    const RecentList list = recentList(owner, tenRecordings().mid(0, count));
    // With holding on, the delivery service keeps the request, so the retry of the newest
    // recording stays running in the shot.
    list.services->delivery->setHolding(true);
    library::MacSyncCoordinator& library = list.services->coordinator().syncCoordinator();
    // first() needs a non-empty library; this is used only with counts of 3, 4 and 10.
    library.retrySync(library.recordings().first());
    return shot(view("RecentRecordingsSection.qml"), list.model);
}

QString idText(const MacRecordingItem& item)
{
    // The model's row keys are the item ids without braces, so the same form is used here.
    return item.id().toString(QUuid::WithoutBraces);
}

QVariantMap recentExpanded(QObject& owner, bool copied)
{
    // mid(2, 3) gives the review, the failed call and the pending row; items[0] is the review.
    QList<MacRecordingItem> items = tenRecordings().mid(2, 3);
    items[0].transcript = QStringLiteral("We agreed to move the launch to April and to keep the price for "
                                         "existing customers. Mia sends the summary to the whole team by Friday.");
    // With the two existing notes this makes four, the last named as not shown.
    items[0].liveNotes.append(note(2410, QStringLiteral("Follow up with <i>legal</i>")));
    items[0].liveNotes.append(note(2900, QStringLiteral("Not shown: the fourth note")));
    const RecentList list = recentList(owner, items);
    // The row is expanded before its notes are copied, since the copied case works on the opened
    // row.
    list.model->toggleExpansion(idText(items[0]));
    if (copied)
        list.model->copyNotes(idText(items[0]));
    return shot(view("RecentRecordingsSection.qml"), list.model);
}

QVariantMap recentHovered(QObject& owner)
{
    const QList<MacRecordingItem> items = tenRecordings().mid(2, 3);
    const RecentList list = recentList(owner, items);
    // The pointer rests on the review, the first of the three rows.
    list.model->hoverEntered(idText(items[0]));
    return shot(view("RecentRecordingsSection.qml"), list.model);
}

// A row whose second line is longer than the room its buttons leave, under
// the pointer, at the popover's width: the line is cut at its end.
QVariantMap recentHoveredLongLine(QObject& owner)
{
    // Four notes, a folder and a remote id fill the second line, which sits above row 5, "1:1 with
    // Mia".
    MacRecordingItem item = test::recordingItem(QStringLiteral("Pipeline review"), MacSyncState::synced, 13, kTeam);
    item.remoteRecordingID = QStringLiteral("remote-1");
    item.folderName = QStringLiteral("Folder 11 internal");
    // The notes read Note 1 to Note 4, at 5, 6, 7 and 8 s.
    for (int i = 0; i < 4; ++i)
        item.liveNotes.append(note(5.0 + i, QStringLiteral("Note %1").arg(i + 1)));
    const RecentList list = recentList(owner, {item, tenRecordings().at(5)});
    list.model->hoverEntered(idText(item));
    return shot(view("RecentRecordingsSection.qml"), list.model);
}

// Preferences.

QVariantMap preferences(QObject& owner, const QString& updateFound, bool checking)
{
    CoordinatorOnFakes& s = services(owner);
    const app::CorvandleMacCoordinator& coordinator = s.coordinator();
    // Two input devices, the second with markup in its name; refreshDevices makes the device
    // manager read them.
    s.catalog.setListings({audio::InputDeviceListing{3, QStringLiteral("builtin"), QStringLiteral("Built-in Audio"), 2},
                           audio::InputDeviceListing{7, QStringLiteral("usb"), QStringLiteral("USB <b>Microphone</b>"), 1}});
    coordinator.deviceManager().refreshDevices();
    s.microphone.setAuthorization(integration::MicrophoneAuthorization::Authorized);
    coordinator.systemService().refreshStatus();
    // A non-empty updateFound serves that version and runs the rig's check; otherwise checking
    // serves 3.2.0 and starts the service's own check; with neither, no check runs.
    if (!updateFound.isEmpty()) {
        s.serveUpdateManifest(updateFound);
        s.checkForUpdates();
    } else if (checking) {
        s.serveUpdateManifest(QStringLiteral("3.2.0"), true);
        coordinator.systemService().checkForUpdates(false);
    }
    return shot(view("PreferencesPanel.qml"),
                new ui::PreferencesModel(coordinator.systemService(), coordinator.meetingDetector(),
                                         coordinator.calendarService(), coordinator.deviceManager(), &owner));
}

// Each permission's Open Settings pressed on a desktop without a settings
// program for it: every row says what to open instead.
QVariantMap preferencesWithoutSettingsPrograms(QObject& owner)
{
    CoordinatorOnFakes& s = services(owner);
    const app::CorvandleMacCoordinator& coordinator = s.coordinator();
    s.microphone.setAuthorization(integration::MicrophoneAuthorization::Denied);
    coordinator.systemService().refreshStatus();
    // The model is built while microphone access reads Denied.
    auto* model =
        new ui::PreferencesModel(coordinator.systemService(), coordinator.meetingDetector(),
                                 coordinator.calendarService(), coordinator.deviceManager(), &owner);
    // While the three opens run, PATH names only an empty temporary directory, so no program on it
    // can be found.
    const QTemporaryDir noPrograms;
    const test::ScopedEnvironment path("PATH", QFile::encodeName(noPrograms.path()));
    model->openMicrophonePrivacySettings();
    model->openScreenCapturePrivacySettings();
    model->openCalendarPrivacySettings();
    return shot(view("PreferencesPanel.qml"), model);
}

// The recorder panel in the popover: a detected call above the record card,
// the calendar's connect row below it, four recordings (the list scrolls). The
// popover's meeting card reads the machine's clock, not the rig's, so a
// meeting row would not stay the same from one day to the next.
QVariantMap recorderInPopover(QObject& owner)
{
    // Signed in, without teams, as in the popover fixtures' rigSetup(signedIn, withTeams).
    CoordinatorOnFakes::Setup setup = test::rigSetup(true, false);
    // The library holds the four newest of the ten rows.
    setup.library = tenRecordings().mid(0, 4);
    auto* rig = new test::PopoverRig(&owner);
    rig->build(setup);
    rig->rig().detectCall(QStringLiteral("us.zoom.xos"));
    // PopoverView is given the popover model directly, with no PanelShot host around it.
    return {{QStringLiteral("model"), QVariant::fromValue(rig->popover())}};
}

const QUrl kPopover(QStringLiteral("qrc:/qt/qml/Corvandle/Views/popover/PopoverView.qml"));

// Each entry gives the shot's name, the QML it loads and the set-up that returns that QML's
// properties.
const ScreenshotFixture kFixtures[] = {
    {QStringLiteral("call-banner"), kShot, banner},
    {QStringLiteral("meeting-connect"), kShot, [](QObject& owner) { return meetingCard(owner, {}, false); }},
    {QStringLiteral("meeting-now"), kShot,
     [](QObject& owner) {
         return meetingCard(owner, {meetingEvent(QStringLiteral("Design review"), -10, 40)});
     }},
    {QStringLiteral("meeting-later"), kShot,
     [](QObject& owner) {
         return meetingCard(owner,
                            {meetingEvent(QStringLiteral("Interview with a candidate for the platform team"), 25, 45)});
     }},
    {QStringLiteral("recent-0"), kShot, [](QObject& owner) { return recent(owner, 0); }},
    {QStringLiteral("recent-3"), kShot, [](QObject& owner) { return recentWithDelivery(owner, 3); }},
    {QStringLiteral("recent-4"), kShot, [](QObject& owner) { return recentWithDelivery(owner, 4); }},
    {QStringLiteral("recent-10"), kShot, [](QObject& owner) { return recentWithDelivery(owner, 10); }},
    {QStringLiteral("recent-hovered"), kShot, recentHovered},
    {QStringLiteral("recent-hovered-long-line"), kShot, recentHoveredLongLine},
    {QStringLiteral("recent-expanded"), kShot, [](QObject& owner) { return recentExpanded(owner, false); }},
    {QStringLiteral("recent-copied"), kShot, [](QObject& owner) { return recentExpanded(owner, true); }},
    {QStringLiteral("preferences"), kShot, [](QObject& owner) { return preferences(owner, {}, false); }},
    {QStringLiteral("preferences-update-found"), kShot,
     [](QObject& owner) { return preferences(owner, QStringLiteral("3.2.0"), false); }},
    {QStringLiteral("preferences-checking"), kShot,
     [](QObject& owner) { return preferences(owner, {}, true); }},
    {QStringLiteral("preferences-no-settings-programs"), kShot, preferencesWithoutSettingsPrograms},
    {QStringLiteral("popover-recorder-panels"), kPopover, recorderInPopover},
};

} // namespace
