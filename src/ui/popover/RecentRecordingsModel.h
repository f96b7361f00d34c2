#pragma once

// The recent-recordings list at the bottom of the recorder panel: the six
// newest recordings of the library, each row with its facts (title, subtitle,
// delivery badge or action buttons, error text, expanded details), and the
// list's view state: the row under the pointer, the one expanded row and the
// row whose copy button shows its copied mark. The view state lives as long as
// the model, which the popover keeps for its own life; nothing is saved.
//
// Rows are identified by the recording's id, so a row keeps its delegate while
// its recording changes state or moves down the list.
//
// A recording that is pending or syncing while no delivery of it runs in this
// process (it was left so when an earlier run ended) offers re-sync like a
// failed one, instead of a badge that would wait forever.
//
// Main thread only. The library must outlive the model.

#include "library/MacRecordingItem.h"
#include "library/MacSyncCoordinator.h"
#include "ui/popover/DelayScheduler.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

#include <chrono>
#include <optional>

namespace corvandle::ui {

// What a row shows at its trailing edge when it shows no action buttons.
enum class RecentRowBadge {
    None, // the action buttons show instead
    Pending,
    Transcribing,
    Syncing,
    Synced,
};

// The list's view state: each an optional recording id, none at first.
struct RecentListViewState {
    std::optional<QUuid> hoveredRecordingID;
    std::optional<QUuid> expandedRecordingID;
    std::optional<QUuid> copiedRecordingID;
};

// The facts of one row, from its recording, the view state and whether a
// delivery of the recording runs in this process.
struct RecentRowFacts {
    bool hovered = false;
    bool expanded = false;
    // A transcript that is not empty (blanks count), or at least one note.
    bool hasDetails = false;
    // Pending or syncing with no delivery running: offered re-sync.
    bool stale = false;
    bool showsActions = false;
    bool showsOpenWebPage = false;
    bool showsResync = false;
    RecentRowBadge badge = RecentRowBadge::None;
    // The failure text under a failed row; empty for none.
    QString errorText;
    bool copied = false;

    friend bool operator==(const RecentRowFacts&, const RecentRowFacts&) = default;
};

RecentRowFacts recentRowFacts(const library::MacRecordingItem& item, const RecentListViewState& state,
                              bool deliveryRunning);

class RecentRecordingsModel : public QAbstractListModel {
    Q_OBJECT
    // The number of all recordings in the library, not only of the rows.
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
    // From four rows on the rows sit in a scroll view of fixed height.
    Q_PROPERTY(bool scrolls READ scrolls NOTIFY rowCountChanged)
    Q_PROPERTY(int rowCount READ rowCountValue NOTIFY rowCountChanged)

public:
    static constexpr int kRowsShown = 6;
    static constexpr int kScrollingFromRows = 4;
    static constexpr std::chrono::milliseconds kCopiedMarkDuration{1500};

    enum class Badge {
        None = static_cast<int>(RecentRowBadge::None),
        Pending = static_cast<int>(RecentRowBadge::Pending),
        Transcribing = static_cast<int>(RecentRowBadge::Transcribing),
        Syncing = static_cast<int>(RecentRowBadge::Syncing),
        Synced = static_cast<int>(RecentRowBadge::Synced),
    };
    Q_ENUM(Badge)

    enum Role {
        RecordingIDRole = Qt::UserRole + 1,
        TitleRole,
        DurationTextRole,
        DestinationTextRole,
        FolderTextRole, // "/ Q3", or empty
        NotesTextRole,  // "· 2 notes", or empty
        BadgeRole,
        ShowsActionsRole,
        ShowsOpenWebPageRole,
        ShowsResyncRole,
        ErrorTextRole,
        HasDetailsRole,
        HoveredRole,
        ExpandedRole,
        TranscriptRole, // the transcript as stored, or empty
        NotesRole,      // the first three notes: [{time, text}]
        CopiedRole,
    };

    // The row actions are the library's (file manager, browser, clipboard).
    explicit RecentRecordingsModel(library::MacSyncCoordinator& library,
                                   DelayScheduler& scheduler = DelayScheduler::timers(), QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int totalCount() const { return static_cast<int>(m_library.recordings().size()); }
    bool scrolls() const { return m_rows.size() >= kScrollingFromRows; }
    int rowCountValue() const { return static_cast<int>(m_rows.size()); }
    const RecentListViewState& viewState() const { return m_state; }
    // The facts of the row at `row` (0 for the newest).
    RecentRowFacts factsAt(int row) const;
    const library::MacRecordingItem& recordingAt(int row) const { return m_rows.at(row); }

    // The pointer entered or left a row. Leaving clears the hovered row,
    // whichever it was.
    Q_INVOKABLE void hoverEntered(const QString& recordingID);
    Q_INVOKABLE void hoverLeft();
    // A click on a row's top line: expands it (collapsing any other) or
    // collapses it; nothing for a row without details.
    Q_INVOKABLE void toggleExpansion(const QString& recordingID);

    Q_INVOKABLE void openTeamWebPage(const QString& recordingID);
    // Delivers the recording again, as a task nobody waits for.
    Q_INVOKABLE void resync(const QString& recordingID);
    Q_INVOKABLE void revealInFinder(const QString& recordingID);
    // Copies transcript and notes, then shows the row's copied mark for 1.5 s
    // (a later copy on another row moves the mark there at once).
    Q_INVOKABLE void copyNotes(const QString& recordingID);

signals:
    void totalCountChanged();
    void rowCountChanged();

private:
    void syncRows();
    void announceAllRows();
    std::optional<library::MacRecordingItem> rowItem(const QString& recordingID) const;

    library::MacSyncCoordinator& m_library;
    DelayScheduler& m_scheduler;
    QList<library::MacRecordingItem> m_rows;
    RecentListViewState m_state;
};

} // namespace corvandle::ui
