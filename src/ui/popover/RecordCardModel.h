#pragma once

// The record card: where the next recording goes (personal library or a team,
// and inside a team a folder), which tracks it captures, its typed title (view
// state of the popover) and Start.
//
// Main thread only.

#include "account/AccountRecords.h"
#include "library/MacSyncDestination.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace corvandle::app {
class CorvandleMacCoordinator;
} // namespace corvandle::app

namespace corvandle::ui {

class RecordCardModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString customTitle READ customTitle WRITE setCustomTitle NOTIFY customTitleChanged)
    Q_PROPERTY(bool destinationIsTeam READ destinationIsTeam NOTIFY destinationChanged)
    // The menu face: the chosen team's name as stored when it was chosen, or the personal library.
    Q_PROPERTY(QString destinationName READ destinationName NOTIFY destinationChanged)
    // The destination menu, in order: maps with `title`, `symbol` and `divider`.
    Q_PROPERTY(QVariantList destinationEntries READ destinationEntries NOTIFY destinationEntriesChanged)
    // The entry of the chosen destination in that menu; -1 when none is (a team left since).
    Q_PROPERTY(int destinationIndex READ destinationIndex NOTIFY destinationIndexChanged)
    Q_PROPERTY(bool showsFolderRow READ showsFolderRow NOTIFY foldersChanged)
    // The folder picker's options: "no folder", then each folder of the chosen team.
    Q_PROPERTY(QStringList folderOptions READ folderOptions NOTIFY foldersChanged)
    // The option chosen; -1 when the chosen folder is not in the list.
    Q_PROPERTY(int folderIndex READ folderIndex NOTIFY foldersChanged)
    Q_PROPERTY(bool captureSystemAudio READ captureSystemAudio NOTIFY tracksChanged)
    Q_PROPERTY(bool captureMicrophone READ captureMicrophone NOTIFY tracksChanged)
    Q_PROPERTY(bool startEnabled READ startEnabled NOTIFY tracksChanged)
    Q_PROPERTY(bool showsHotkeyHint READ showsHotkeyHint NOTIFY showsHotkeyHintChanged)

public:
    enum class DestinationKind {
        Personal,
        Divider,
        Team,
    };

    struct DestinationEntry {
        DestinationKind kind = DestinationKind::Divider;
        QString title;
        QString symbol;
        library::MacSyncDestination destination;
        friend bool operator==(const DestinationEntry&, const DestinationEntry&) = default;
    };

    // The personal library, then (with teams) a divider and one entry per team in list order.
    static QList<DestinationEntry> destinationMenu(const QList<account::MacTeamWorkspace>& teams);
    // The entry of `menu` for `destination`: the personal library's, or the
    // team's with the same id; -1 for none.
    static int entryIndex(const QList<DestinationEntry>& menu, const library::MacSyncDestination& destination);
    // Start needs at least one track.
    static bool canStart(bool captureSystemAudio, bool captureMicrophone)
    {
        return captureSystemAudio || captureMicrophone;
    }

    explicit RecordCardModel(app::CorvandleMacCoordinator& coordinator, QObject* parent = nullptr);

    const QString& customTitle() const { return m_customTitle; }
    void setCustomTitle(const QString& title);
    bool destinationIsTeam() const { return m_destination.isTeam(); }
    QString destinationName() const;
    QVariantList destinationEntries() const;
    const QList<DestinationEntry>& destinationMenu() const { return m_destinationMenu; }
    int destinationIndex() const { return m_destinationIndex; }
    bool showsFolderRow() const { return !m_folders.isEmpty(); }
    QStringList folderOptions() const;
    int folderIndex() const;
    bool captureSystemAudio() const { return m_captureSystemAudio; }
    bool captureMicrophone() const { return m_captureMicrophone; }
    bool startEnabled() const { return canStart(m_captureSystemAudio, m_captureMicrophone); }
    bool showsHotkeyHint() const { return m_showsHotkeyHint; }

    // Assigns the destination of the menu entry at `index`, also when it is the
    // one already chosen (which clears the folder and loads the team's folders again).
    Q_INVOKABLE void chooseDestination(int index);
    // 0: no folder; otherwise the folder at `index - 1`.
    Q_INVOKABLE void chooseFolder(int index);
    Q_INVOKABLE void toggleSystemAudio();
    Q_INVOKABLE void toggleMicrophone();
    // Takes the typed title (clearing the field) and starts the recording with
    // it as typed; the coordinator trims it or chooses a title itself.
    Q_INVOKABLE void start();

signals:
    void customTitleChanged();
    void destinationChanged();
    void destinationEntriesChanged();
    void destinationIndexChanged();
    void foldersChanged();
    void tracksChanged();
    void showsHotkeyHintChanged();

private:
    void refresh();

    app::CorvandleMacCoordinator& m_coordinator;
    QString m_customTitle;
    library::MacSyncDestination m_destination;
    QList<DestinationEntry> m_destinationMenu;
    int m_destinationIndex = 0;
    QList<account::MacTeamFolder> m_folders;
    std::optional<QString> m_folderID;
    bool m_captureSystemAudio = true;
    bool m_captureMicrophone = true;
    bool m_showsHotkeyHint = false;
};

} // namespace corvandle::ui
