/*
 * Builds the popover model over a CoordinatorOnFakes for QML tests. QML sets the properties;
 * componentComplete() turns them through rigSetup() into a Setup with numbered recordings and
 * calls build(), which replaces any earlier rig and model and emits built. The model's menu
 * callbacks only count calls, which the header's accessors read back. On destruction the rig and
 * model go to a LateRelease deleted on a later event-loop turn, and English texts return if
 * useChinese() switched them.
 */
#include "PopoverRig.h"

#include "common/Texts.h"
#include "library/MacSyncCoordinator.h"

#include <algorithm>
#include <iterator>

namespace corvandle::test {

// Counts are clamped to the table sizes, 20 each: folderCount 3 and teamCount 1 give Design alone
// with f1 Drafts, f2 Reviews and f3 Interviews.
CoordinatorOnFakes::Setup rigSetup(bool signedIn, bool withTeams, int folderCount, int teamCount)
{
    static const char* const kFolders[] = {
        "Drafts",    "Reviews",  "Interviews", "Onboarding", "Customer calls", "Weekly sync", "Planning",
        "Retros",    "Research", "Support",    "Marketing",  "Sales calls",    "Hiring",      "Board",
        "Partners",  "Legal",    "Critiques",  "Engineering", "All hands",     "Archive"};
    static const char* const kTeams[] = {
        "Design",    "Sales",    "Engineering", "Marketing", "Support",    "Research", "Finance",
        "Legal",     "Operations", "Product",   "Recruiting", "Customers", "Partnerships", "Security",
        "Data",      "Platform", "Mobile",      "Web",       "Infrastructure", "Leadership"};
    CoordinatorOnFakes::Setup setup;
    setup.signedIn = signedIn;
    setup.account.email = QStringLiteral("ada@example.com");
    // Cleared so the account holds exactly the teams added below; without withTeams it has none.
    setup.account.teams.clear();
    if (!withTeams)
        return setup;
    CoordinatorOnFakes::Team design{QStringLiteral("t1"), QLatin1String(kTeams[0]), {}};
    for (int i = 0; i < std::min(folderCount, int(std::size(kFolders))); ++i)
        design.folders.append({QStringLiteral("f%1").arg(i + 1), QLatin1String(kFolders[i])});
    setup.account.teams.append(design);
    // Starts at 1 because Design, index 0, is already added, so a teamCount of 0 or 1 still yields
    // Design.
    for (int i = 1; i < std::min(teamCount, int(std::size(kTeams))); ++i)
        setup.account.teams.append({QStringLiteral("t%1").arg(i + 1), QLatin1String(kTeams[i]), {}});
    return setup;
}

PopoverRig::PopoverRig(QObject* parent)
    : QObject(parent)
{
}

namespace {

// Keeps the model and its coordinator until the deletions queued before them
// have run: a Quick test destroys its temporary objects (the rig, then the view
// made from its model) through the event loop, and the view must go first.
class LateRelease : public QObject {
public:
    LateRelease(std::unique_ptr<CoordinatorOnFakes> rig, ui::PopoverModel* popover)
        : m_rig(std::move(rig))
        , m_popover(popover)
    {
    }
    // The body deletes the model first; m_rig's coordinator is destroyed after it, as members go
    // after the destructor body.
    ~LateRelease() override { delete m_popover; }

private:
    std::unique_ptr<CoordinatorOnFakes> m_rig;
    ui::PopoverModel* m_popover;
};

} // namespace

PopoverRig::~PopoverRig()
{
    // Back to English only when useChinese() succeeded.
    if (m_chinese)
        texts::install(texts::Language::English);
    (new LateRelease(std::move(m_rig), m_popover))->deleteLater();
}

void PopoverRig::componentComplete()
{
    CoordinatorOnFakes::Setup setup = rigSetup(m_signedIn, m_withTeams, m_folderCount, m_teamCount);
    // Numbered in library order, so "Recording 1" is the first item, the newest.
    for (int i = 1; i <= m_recordingCount; ++i)
        setup.library.append(recordingItem(QStringLiteral("Recording %1").arg(i), library::MacSyncState::synced));
    build(setup);
}

void PopoverRig::build(const CoordinatorOnFakes::Setup& setup)
{
    // The old model is deleted before the old coordinator it was made over.
    delete m_popover;
    m_popover = nullptr;
    m_rig.reset();
    m_rig = std::make_unique<CoordinatorOnFakes>();
    m_rig->make(setup);
    ui::PopoverModel::Options options;
    // The callbacks capture this and only count, for setupGuideShows() and quitRequests().
    options.showSetupGuide = [this] { ++m_setupGuideShows; };
    options.quit = [this] { ++m_quitRequests; };
    m_popover = new ui::PopoverModel(m_rig->coordinator(), options);
    emit built();
}

void PopoverRig::scheduleMeeting(const QString& title, int startsInMinutes)
{
    m_rig->setCalendar(integration::CalendarAuthorization::FullAccess, {meetingEvent(title, startsInMinutes)});
}

void PopoverRig::setInputDevices(const QStringList& names)
{
    std::vector<audio::InputDeviceListing> listings;
    // IDs and unique names follow position from 1: ["A", "B"] gives IDs 1 and 2 with "device-1"
    // and "device-2".
    for (int i = 0; i < names.size(); ++i)
        listings.push_back(
            {static_cast<audio::AudioDeviceID>(i + 1), QStringLiteral("device-%1").arg(i + 1), names[i], 1});
    m_rig->catalog.setListings(std::move(listings));
    m_rig->coordinator().deviceManager().refreshDevices();
}

void PopoverRig::useChinese()
{
    // Records whether the switch succeeded; the destructor reads it.
    m_chinese = texts::install(texts::Language::SimplifiedChinese);
    if (!m_chinese)
        qFatal("PopoverRig: the Chinese texts are missing from the build");
}

QString PopoverRig::selectedFolderID()
{
    // No selected folder gives an empty string.
    return m_rig->coordinator().selectedTeamFolderID().value_or(QString());
}

int PopoverRig::recordings()
{
    return static_cast<int>(m_rig->coordinator().syncCoordinator().recordings().size());
}

QString PopoverRig::lastRecordingTitle()
{
    const auto& items = m_rig->coordinator().syncCoordinator().recordings();
    // An empty library gives an empty string; otherwise the first item's title.
    return items.isEmpty() ? QString() : items.first().title;
}

} // namespace corvandle::test
