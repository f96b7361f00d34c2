/*
 * Keeps a list model of the first kRowsShown recordings of the sync coordinator, together with the
 * list's view state: the hovered, expanded and copied rows. Plain roles are read straight from a
 * row's item. Roles that depend on the view state or on a running delivery go through
 * recentRowFacts. On each recordingsChanged, syncRows reconciles the rows by id with removes,
 * moves and inserts, so existing delegates survive, and then marks every row changed. Actions find
 * their row by id among the shown rows only, so an id that has left the list does nothing.
 */
#include "ui/popover/RecentRecordingsModel.h"

#include "library/SharedTexts.h"
#include "ui/popover/LiveNoteRow.h"

#include <QPointer>

#include <algorithm>

namespace corvandle::ui {

using library::MacRecordingItem;
using library::MacSyncState;

namespace {

// The most live notes the expanded details list.
constexpr int kDetailNotes = 3;

RecentRowBadge badgeFor(MacSyncState state)
{
    switch (state) {
    case MacSyncState::pending:
        return RecentRowBadge::Pending;
    case MacSyncState::transcribing:
        return RecentRowBadge::Transcribing;
    case MacSyncState::syncing:
        return RecentRowBadge::Syncing;
    case MacSyncState::synced:
        return RecentRowBadge::Synced;
    // A failed row always shows its actions, so its badge is never read.
    case MacSyncState::failed:
        break;
    }
    return RecentRowBadge::None;
}

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace

RecentRowFacts recentRowFacts(const MacRecordingItem& item, const RecentListViewState& state, bool deliveryRunning)
{
    RecentRowFacts facts;
    facts.hovered = state.hoveredRecordingID == item.id();
    facts.expanded = state.expandedRecordingID == item.id();
    facts.copied = state.copiedRecordingID == item.id();
    facts.hasDetails = (item.transcript && !item.transcript->isEmpty()) || !item.liveNotes.isEmpty();

    const bool failed = item.syncState == MacSyncState::failed;
    const bool synced = item.syncState == MacSyncState::synced;
    // Stale means a pending or syncing item with no delivery running for its id. For example, a
    // pending item whose delivery has stopped shows its buttons and re-sync without hovering.
    facts.stale = (item.syncState == MacSyncState::pending || item.syncState == MacSyncState::syncing)
        && !deliveryRunning;
    // A failed or stale row keeps its buttons out, so re-sync needs no hovering.
    facts.showsActions = facts.hovered || facts.expanded || failed || facts.stale;
    if (facts.showsActions) {
        // The web page is offered only for team destinations that have finished syncing.
        facts.showsOpenWebPage = item.destination.isTeam() && synced;
        facts.showsResync = synced || failed || facts.stale;
    } else {
        // The badge is set only when the buttons are hidden, so a row never shows both.
        facts.badge = badgeFor(item.syncState);
    }
    // Error text appears only on failed rows whose message is present and non-empty.
    if (failed && item.syncErrorMessage && !item.syncErrorMessage->isEmpty())
        facts.errorText = *item.syncErrorMessage;
    return facts;
}

RecentRecordingsModel::RecentRecordingsModel(library::MacSyncCoordinator& library, DelayScheduler& scheduler,
                                             QObject* parent)
    : QAbstractListModel(parent)
    , m_library(library)
    , m_scheduler(scheduler)
{
    // The rows are filled directly with no reset signals, because no view can be attached yet.
    m_rows = m_library.recordings().mid(0, kRowsShown);
    connect(&m_library, &library::MacSyncCoordinator::recordingsChanged, this, [this] {
        syncRows();
        // This is emitted on every library change, even when the shown rows stay the same.
        emit totalCountChanged();
    });
}

int RecentRecordingsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QHash<int, QByteArray> RecentRecordingsModel::roleNames() const
{
    return {
        {RecordingIDRole, "recordingID"},
        {TitleRole, "title"},
        {DurationTextRole, "durationText"},
        {DestinationTextRole, "destinationText"},
        {FolderTextRole, "folderText"},
        {NotesTextRole, "notesText"},
        {BadgeRole, "badge"},
        {ShowsActionsRole, "showsActions"},
        {ShowsOpenWebPageRole, "showsOpenWebPage"},
        {ShowsResyncRole, "showsResync"},
        {ErrorTextRole, "errorText"},
        {HasDetailsRole, "hasDetails"},
        {HoveredRole, "hovered"},
        {ExpandedRole, "expanded"},
        {TranscriptRole, "transcript"},
        {NotesRole, "notes"},
        {CopiedRole, "copied"},
    };
}

RecentRowFacts RecentRecordingsModel::factsAt(int row) const
{
    const MacRecordingItem& item = m_rows.at(row);
    return recentRowFacts(item, m_state, m_library.isDeliveryRunning(item.id()));
}

QVariant RecentRecordingsModel::data(const QModelIndex& index, int role) const
{
    // Invalid indices and child indices get an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MacRecordingItem& item = m_rows.at(index.row());
    switch (role) {
    case RecordingIDRole:
        return idText(item.id());
    case TitleRole:
        return item.title;
    case DurationTextRole:
        return library::formatDuration(item.duration);
    case DestinationTextRole:
        return item.destination.isTeam() ? item.destination.teamName() : qtTrId("dest.personal.short");
    case FolderTextRole:
        return item.folderName && !item.folderName->isEmpty() ? QStringLiteral("/ ") + *item.folderName : QString();
    case NotesTextRole:
        return item.liveNotes.isEmpty()
            ? QString()
            : QStringLiteral("· ") + qtTrId("recent.notesCount", static_cast<int>(item.liveNotes.size()));
    case TranscriptRole:
        return item.transcript.value_or(QString());
    case NotesRole: {
        QVariantList notes;
        for (qsizetype i = 0; i < std::min<qsizetype>(kDetailNotes, item.liveNotes.size()); ++i)
            notes.append(liveNoteRow(item.liveNotes.at(i)).toVariant());
        return notes;
    }
    default:
        break;
    }

    // Only the roles below need the facts, which depend on the view state and the delivery check,
    // so they are computed per call and not for the plain roles above.
    const RecentRowFacts facts = factsAt(index.row());
    switch (role) {
    case BadgeRole:
        return QVariant::fromValue(static_cast<Badge>(facts.badge));
    case ShowsActionsRole:
        return facts.showsActions;
    case ShowsOpenWebPageRole:
        return facts.showsOpenWebPage;
    case ShowsResyncRole:
        return facts.showsResync;
    case ErrorTextRole:
        return facts.errorText;
    case HasDetailsRole:
        return facts.hasDetails;
    case HoveredRole:
        return facts.hovered;
    case ExpandedRole:
        return facts.expanded;
    case CopiedRole:
        return facts.copied;
    default:
        return {};
    }
}

void RecentRecordingsModel::syncRows()
{
    // The removal pass leaves only ids that are wanted. Walking i upward then keeps rows [0, i)
    // equal to wanted's first i items, so a wanted id is found at i, later at some j > i (a move
    // up), or nowhere (an insert). For example, rows [A, B, C] and wanted [D, A, C]: B is removed,
    // giving [A, C]; D is inserted at 0; A and C already match.
    const QList<MacRecordingItem> wanted = m_library.recordings().mid(0, kRowsShown);
    const qsizetype before = m_rows.size();
    const auto wantedHas = [&wanted](const QUuid& id) {
        return std::any_of(wanted.begin(), wanted.end(), [&id](const MacRecordingItem& item) { return item.id() == id; });
    };

    // Rows whose recording left the newest six go; the others keep their delegates.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (wantedHas(m_rows.at(i).id()))
            continue;
        beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
        m_rows.removeAt(i);
        endRemoveRows();
    }
    // Then row by row into the library's order: moved up, or newly inserted.
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const QUuid id = wanted.at(i).id();
        if (i < m_rows.size() && m_rows.at(i).id() == id) {
            m_rows[i] = wanted.at(i);
            continue;
        }
        qsizetype from = -1;
        for (qsizetype j = i + 1; j < m_rows.size(); ++j) {
            if (m_rows.at(j).id() == id) {
                from = j;
                break;
            }
        }
        if (from >= 0) {
            beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, static_cast<int>(i));
            m_rows.move(from, i);
            endMoveRows();
            m_rows[i] = wanted.at(i);
        } else {
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(i));
            m_rows.insert(i, wanted.at(i));
            endInsertRows();
        }
    }
    // Kept rows had their items replaced without a signal, and the delivery state may have
    // changed, so every row is announced.
    announceAllRows();
    if (m_rows.size() != before)
        emit rowCountChanged();
}

void RecentRecordingsModel::announceAllRows()
{
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1));
}

std::optional<MacRecordingItem> RecentRecordingsModel::rowItem(const QString& recordingID) const
{
    // Only the rows currently shown are searched.
    const QUuid id(recordingID);
    for (const MacRecordingItem& item : m_rows) {
        if (item.id() == id)
            return item;
    }
    return std::nullopt;
}

void RecentRecordingsModel::hoverEntered(const QString& recordingID)
{
    const auto item = rowItem(recordingID);
    // Hovering the already-hovered row does nothing, which saves announcing every row again.
    if (!item || m_state.hoveredRecordingID == item->id())
        return;
    m_state.hoveredRecordingID = item->id();
    announceAllRows();
}

void RecentRecordingsModel::hoverLeft()
{
    // Leaving clears any hovered row, whichever row it was.
    if (!m_state.hoveredRecordingID)
        return;
    m_state.hoveredRecordingID.reset();
    announceAllRows();
}

void RecentRecordingsModel::toggleExpansion(const QString& recordingID)
{
    const auto item = rowItem(recordingID);
    // Only a row with a transcript or notes can expand. The delivery flag passed here does not
    // affect hasDetails. Expanding one row replaces the previous one, so at most one row is
    // expanded.
    if (!item || !recentRowFacts(*item, m_state, false).hasDetails)
        return;
    if (m_state.expandedRecordingID == item->id())
        m_state.expandedRecordingID.reset();
    else
        m_state.expandedRecordingID = item->id();
    announceAllRows();
}

void RecentRecordingsModel::openTeamWebPage(const QString& recordingID)
{
    const auto item = rowItem(recordingID);
    if (item)
        m_library.openTeamWebPage(*item);
}

void RecentRecordingsModel::resync(const QString& recordingID)
{
    const auto item = rowItem(recordingID);
    if (!item)
        return;
    // Only where the row offers it (under the pointer): a click landing as a delivery
    // starts must not start a second one.
    RecentListViewState underThePointer = m_state;
    // The pointer is assumed to be on the row, so the check matches the buttons the user could
    // see. A pending item whose delivery has just started is neither stale, synced nor failed, so
    // it is refused.
    underThePointer.hoveredRecordingID = item->id();
    if (!recentRowFacts(*item, underThePointer, m_library.isDeliveryRunning(item->id())).showsResync)
        return;
    // The retry is queued to run after the click handler returns. The QPointer drops it if the
    // coordinator is gone by then, and the item is captured by value.
    QMetaObject::invokeMethod(
        this,
        [library = QPointer<library::MacSyncCoordinator>(&m_library), item = *item] {
            if (library)
                library->retrySync(item);
        },
        Qt::QueuedConnection);
}

void RecentRecordingsModel::revealInFinder(const QString& recordingID)
{
    const auto item = rowItem(recordingID);
    if (item)
        m_library.revealInFinder(*item);
}

void RecentRecordingsModel::copyNotes(const QString& recordingID)
{
    const auto item = rowItem(recordingID);
    if (!item)
        return;
    m_library.copyNotesToPasteboard(*item);
    // The copied mark stays on this row until the timer clears it or a copy on another row
    // replaces it.
    m_state.copiedRecordingID = item->id();
    announceAllRows();
    m_scheduler.after(kCopiedMarkDuration, this, [this, copied = item->id()] {
        // A later copy on another row keeps its own mark.
        if (m_state.copiedRecordingID != copied)
            return;
        m_state.copiedRecordingID.reset();
        announceAllRows();
    });
}

} // namespace corvandle::ui
