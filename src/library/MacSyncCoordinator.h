#pragma once

#include "audio/MacCaptureResult.h"
#include "common/Lifetime.h"
#include "library/DesktopActions.h"
#include "library/LibraryFileWriter.h"
#include "library/LibrarySnapshot.h"
#include "library/MacLiveNote.h"
#include "library/MacRecordingItem.h"
#include "library/MacSyncDestination.h"
#include "library/RecordingDelivery.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace corvandle::library {

// The local recording library and the hand-off of each recording to its destination.
//
// Main thread only: every method, every published property and every delivery runs
// there. Deliveries wait on the network; while they wait other main-thread work may
// insert recordings, so a delivery finds its item again by id, never by index.
//
// Files: <base>/recordings.json (the list, newest first) and <base>/Recordings/ (the
// audio), with <base> = GenericDataLocation + "/CorvandleMac", shared with the capture
// engine's "ActiveCapture" folder.
//
// Every change of the list is saved: the main thread hands a snapshot of the whole list
// to a writer thread (LibraryFileWriter), which writes the file in the order of the
// changes. Destroying the coordinator finishes the pending write, so the application
// keeps every change by destroying it before the process exits.
class MacSyncCoordinator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<corvandle::library::MacRecordingItem> recordings READ recordings NOTIFY recordingsChanged)
    Q_PROPERTY(int recoveredRecordingCount READ recoveredRecordingCount NOTIFY recoveredRecordingCountChanged)

public:
    // What the launch's recovery asks of the capture engine. Neither fails.
    struct CaptureRecovery {
        // The captures that an ended process left unfinished; `handedOn` tells which the
        // library holds already (their raw files are then removed, not recovered again).
        std::function<QCoro::Task<QList<audio::MacCaptureResult>>(audio::CaptureHandedOn handedOn)> captures;
        // The length in seconds of an audio file, none when it cannot be read; asked on a
        // worker thread for the audio files in "Recordings" that no item names.
        std::function<std::optional<double>(const QString& file)> audioSeconds;
    };
    using Clock = std::function<QDateTime()>;

    // What the row actions reach: the desktop (none: they do nothing) and the web app
    // that holds the team pages (the build setting webAppBaseURL).
    struct RowActionTargets {
        std::shared_ptr<DesktopActions> desktop;
        QUrl webAppBaseURL;
    };

    // Computes the locations, creates the audio folder, removes the temporary files that an
    // interrupted write of the library file or of an audio file left there, and reads the
    // library file. A file that exists but cannot be read is renamed aside
    // ("recordings.json.unreadable-<UTC time>") so the next save cannot destroy it.
    // `writeFile` writes the library file (LibraryFileWriter; none: the atomic replace).
    MacSyncCoordinator(std::shared_ptr<RecordingDelivery> delivery,
                       CaptureRecovery recoverInterruptedCaptures, RowActionTargets rowActionTargets = {},
                       LibraryFileWriter::WriteFile writeFile = {}, QObject* parent = nullptr);
    ~MacSyncCoordinator() override;

    // The base folder, the same one the capture engine uses: GenericDataLocation +
    // "/CorvandleMac", or the temporary folder's "CorvandleMac" when there is no data location.
    static QString defaultBaseDirectory();

    const QList<MacRecordingItem>& recordings() const { return m_recordings; }
    int recoveredRecordingCount() const { return m_recoveredRecordingCount; }

    const QString& baseDirectory() const { return m_baseDirectory; }
    const QString& metadataPath() const { return m_metadataPath; }
    const QString& audioDirectory() const { return m_audioDirectory; }

    // The item's audio file inside the "Recordings" folder; nothing when its recorded file
    // name is not a plain file name (no "/", not "." or ".."), which then counts as missing.
    std::optional<QString> audioFilePath(const MacRecordingItem& item) const;

    // Moves the capture's file into the library, inserts a pending item at the top, saves,
    // and starts the item's delivery once control is back in the event loop. The item is
    // named by the capture's id where it carries one. The capture's raw file goes once the
    // save that names the item is on the disk; until that save has ended, a second
    // termination signal waits (common/ProcessEnd.h). A capture whose id names an item
    // already adds nothing: it gives that item its audio when the item has none.
    void addRecording(const audio::MacCaptureResult& capture, const QString& title,
                      const MacSyncDestination& destination, const std::optional<QString>& folderID,
                      const std::optional<QString>& folderName, const QList<MacLiveNote>& liveNotes);

    // Adds as personal-cloud recordings what an ended process left: first the audio files
    // in "Recordings" that no item names (by name), then the captures the engine
    // recovered, in the order handed over (so the last one ends up first). Their
    // deliveries start with resumeUnfinishedDeliveries().
    QCoro::Task<> recoverInterruptedRecordings();

    // Starts the delivery of every item that is pending or syncing without a delivery in
    // this process: those the previous process left unfinished, and the recovered ones.
    // Failed items stay failed. Called once the account can deliver (its restore and load
    // have ended); from then on recovered recordings are delivered as they are added.
    void resumeUnfinishedDeliveries();

    // Delivers the item again, whatever its state.
    QCoro::Task<> retrySync(MacRecordingItem item);

    // Whether a delivery of the item runs in this process, or is about to start for a
    // recording just added. An item read from the file as pending or syncing has none until
    // resumeUnfinishedDeliveries(): its delivery ended with the process that started it.
    // Changes of this answer come with recordingsChanged.
    bool isDeliveryRunning(const QUuid& id) const { return m_deliveriesRunning.value(id) > 0; }

    // Blocks until every change made so far is in the file (or its write has failed).
    void finishSaving();

    // Row actions of the recent list; each acts at once, reports nothing and changes
    // nothing in the library.
    // Shows the item's audio file in the file manager, or the "Recordings" folder when the
    // file is not there.
    void revealInFinder(const MacRecordingItem& item);
    // Opens a team recording's page on the web app; nothing for a personal-cloud recording.
    void openTeamWebPage(const MacRecordingItem& item);
    // Puts the transcript and the notes on the clipboard as plain text; with neither, the
    // clipboard keeps what it holds.
    void copyNotesToPasteboard(const MacRecordingItem& item);

    // For tests: the time used for new items and default titles.
    void setClock(Clock clock);

Q_SIGNALS:
    void recordingsChanged();
    void recoveredRecordingCountChanged();

private:
    // False when the file could not be read and could not be set aside either.
    bool loadLibrary();
    void saveLibrary(LibraryFileWriter::Handoff handoff = {});
    // addRecording for both callers; true when it made a new item.
    bool addCapture(const audio::MacCaptureResult& capture, const QString& title,
                    const MacSyncDestination& destination, const std::optional<QString>& folderID,
                    const std::optional<QString>& folderName, const QList<MacLiveNote>& liveNotes,
                    bool deliverNow);
    // A capture of a recording the library holds already, at `index`.
    void giveAudioToItem(qsizetype index, const audio::MacCaptureResult& capture);
    // What the save of a change that brought `capture`'s audio in leaves to the writer.
    LibraryFileWriter::Handoff handoffOf(const audio::MacCaptureResult& capture, bool audioInPlace) const;
    void postDelivery(const QUuid& id);
    QCoro::Task<> syncRecording(QUuid id);
    qsizetype indexOf(const QUuid& id) const;
    void replaceRecording(qsizetype index, const MacRecordingItem& item);
    void endDelivery(const QUuid& id);

    std::shared_ptr<RecordingDelivery> m_delivery;
    RowActionTargets m_rowActionTargets;
    CaptureRecovery m_recovery;
    Clock m_clock;

    QString m_baseDirectory;
    QString m_metadataPath;
    QString m_audioDirectory;

    QList<MacRecordingItem> m_recordings;
    // The same list for the file: handed to the writer after every change without a copy.
    LibrarySnapshot m_snapshot;
    int m_recoveredRecordingCount = 0;
    bool m_deliveriesResumed = false; // resumeUnfinishedDeliveries() has run
    // Deliveries running or posted, by item: a retry may overlap a running delivery.
    QHash<QUuid, int> m_deliveriesRunning;
    std::unique_ptr<LibraryFileWriter> m_writer;

    // Ended first thing in the destructor: a recovery or delivery still waiting
    // then ends without touching the coordinator (common/Lifetime.h).
    Lifetime m_lifetime;
};

} // namespace corvandle::library
