/*
 * Mirrors the coordinator's recording setup into properties for the record card and sends the
 * card's choices back to the coordinator. refresh reads the destination, the team list, the
 * folders, the two track flags and the hotkey setting, and republishes each; it runs once at
 * construction and again on each coordinator observation. The choose, toggle and start methods
 * only write to the coordinator and leave it to the next refresh to bring the new state back into
 * the properties. The destination menu is rebuilt from the team list on every refresh, and the
 * menu index is derived from that menu, so the two are computed in that order.
 */
#include "RecordCardModel.h"

#include "CoordinatorChanges.h"

#include "app/CorvandleMacCoordinator.h"
#include "common/Publish.h"

#include <QVariantMap>

namespace corvandle::ui {

using library::MacSyncDestination;

// The personal entry is always first and always present. The divider and team entries are added
// only when there is at least one team. Example: teams A and B give Personal, Divider, Team A,
// Team B, so team A sits at index 2.
QList<RecordCardModel::DestinationEntry> RecordCardModel::destinationMenu(const QList<account::MacTeamWorkspace>& teams)
{
    QList<DestinationEntry> entries{
        {DestinationKind::Personal, qtTrId("dest.personal.full"), QStringLiteral("icloud"),
         MacSyncDestination::personalICloud()}};
    if (teams.isEmpty())
        return entries;
    // The divider carries the personal destination only to fill its field; chooseDestination never
    // assigns a divider's destination.
    entries.append({DestinationKind::Divider, QString(), QString(), MacSyncDestination::personalICloud()});
    for (const account::MacTeamWorkspace& team : teams)
        entries.append({DestinationKind::Team, qtTrId("dest.team.full").arg(team.name), QStringLiteral("person.2"),
                        MacSyncDestination::team(team.id, team.name)});
    return entries;
}

RecordCardModel::RecordCardModel(app::CorvandleMacCoordinator& coordinator, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
{
    observeCoordinator(coordinator, this, [this] { refresh(); });
    refresh();
}

void RecordCardModel::refresh()
{
    publish(this, m_destination, m_coordinator.selectedDestination(), &RecordCardModel::destinationChanged);
    publish(this, m_destinationMenu, destinationMenu(m_coordinator.authService().teams()),
            &RecordCardModel::destinationEntriesChanged);
    // This runs after the menu is republished so the index points into the new menu. It is -1 when
    // the chosen team is no longer among the teams.
    publish(this, m_destinationIndex, entryIndex(m_destinationMenu, m_destination),
            &RecordCardModel::destinationIndexChanged);
    // The folder list and the chosen folder share one signal, so they are compared and stored
    // together here, and a change to either one emits it once.
    if (m_folders != m_coordinator.teamFolders() || m_folderID != m_coordinator.selectedTeamFolderID()) {
        m_folders = m_coordinator.teamFolders();
        m_folderID = m_coordinator.selectedTeamFolderID();
        emit foldersChanged();
    }
    // Both track flags share tracksChanged, which also notifies startEnabled, so the Start button
    // follows any change to either flag.
    if (m_captureSystemAudio != m_coordinator.captureSystemAudio()
        || m_captureMicrophone != m_coordinator.captureMicrophone()) {
        m_captureSystemAudio = m_coordinator.captureSystemAudio();
        m_captureMicrophone = m_coordinator.captureMicrophone();
        emit tracksChanged();
    }
    publish(this, m_showsHotkeyHint, m_coordinator.systemService().globalHotkeysEnabled(),
            &RecordCardModel::showsHotkeyHintChanged);
}

void RecordCardModel::setCustomTitle(const QString& title)
{
    publish(this, m_customTitle, title, &RecordCardModel::customTitleChanged);
}

int RecordCardModel::entryIndex(const QList<DestinationEntry>& menu, const MacSyncDestination& destination)
{
    for (int index = 0; index < menu.size(); ++index) {
        const DestinationEntry& entry = menu[index];
        // A team entry matches by id alone, so it still matches after the team is renamed. Any
        // non-team destination matches the personal entry, which is found first at index 0.
        const bool matches = destination.isTeam()
                                 ? entry.kind == DestinationKind::Team && entry.destination.teamID() == destination.teamID()
                                 : entry.kind == DestinationKind::Personal;
        if (matches)
            return index;
    }
    return -1;
}

QString RecordCardModel::destinationName() const
{
    return m_destination.isTeam() ? m_destination.teamName() : qtTrId("dest.personal.short");
}

QVariantList RecordCardModel::destinationEntries() const
{
    QVariantList list;
    for (const DestinationEntry& entry : m_destinationMenu)
        list.append(QVariantMap{{QStringLiteral("divider"), entry.kind == DestinationKind::Divider},
                                {QStringLiteral("title"), entry.title},
                                {QStringLiteral("symbol"), entry.symbol}});
    return list;
}

QStringList RecordCardModel::folderOptions() const
{
    // The "no folder" option takes index 0, so the folder at list position i appears at option i +
    // 1; chooseFolder undoes this offset.
    QStringList options{qtTrId("folder.root")};
    for (const account::MacTeamFolder& folder : m_folders)
        options.append(folder.name);
    return options;
}

int RecordCardModel::folderIndex() const
{
    // No chosen folder selects the "no folder" option.
    if (!m_folderID)
        return 0;
    for (qsizetype i = 0; i < m_folders.size(); ++i) {
        if (m_folders[i].id == *m_folderID)
            return static_cast<int>(i) + 1;
    }
    // The chosen folder id is not among the loaded folders of the team.
    return -1;
}

void RecordCardModel::chooseDestination(int index)
{
    // Out-of-range indices, including -1, are ignored, and so are divider rows, so only a real
    // destination reaches the coordinator.
    if (index < 0 || index >= m_destinationMenu.size())
        return;
    const DestinationEntry& entry = m_destinationMenu[index];
    if (entry.kind == DestinationKind::Divider)
        return;
    m_coordinator.setSelectedDestination(entry.destination);
}

void RecordCardModel::chooseFolder(int index)
{
    // Negative indices and indices past the list do nothing. Example: with two folders, index 2
    // picks m_folders[1] and index 3 is ignored.
    if (index == 0)
        m_coordinator.setSelectedTeamFolderID(std::nullopt);
    else if (index > 0 && index <= m_folders.size())
        m_coordinator.setSelectedTeamFolderID(m_folders[index - 1].id);
}

void RecordCardModel::toggleSystemAudio()
{
    // The toggles flip the coordinator's current value, not the cached flag, so they stay correct
    // even when no refresh has run since the last change.
    m_coordinator.setCaptureSystemAudio(!m_coordinator.captureSystemAudio());
}

void RecordCardModel::toggleMicrophone()
{
    m_coordinator.setCaptureMicrophone(!m_coordinator.captureMicrophone());
}

void RecordCardModel::start()
{
    if (!startEnabled())
        return;
    // The title is copied before the field is cleared, so the request gets what was typed.
    // Clearing through setCustomTitle also notifies the view.
    const QString title = m_customTitle;
    setCustomTitle(QString());
    m_coordinator.requestStartRecording(title);
}

} // namespace corvandle::ui
