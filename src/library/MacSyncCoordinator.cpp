#include "library/MacSyncCoordinator.h"

#include "common/ApplicationFolders.h"
#include "common/StrictJson.h"
#include "library/AtomicFiles.h"
#include "library/LibraryFileWriter.h"
#include "library/RecordingLibraryFile.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <string_view>

namespace corvandle::library {

namespace {

const QString kMetadataFileName = QStringLiteral("recordings.json");
const QString kAudioFolderName = QStringLiteral("Recordings");
const QString kDefaultExtension = QStringLiteral("m4a");

std::filesystem::path toPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Library folders hold meeting recordings: they are private to the user.
bool makePrivatePath(const QString& path)
{
    return createPrivateFolders(toPath(path)).hasValue();
}

// The names the library gives audio files: the item's upper-case UUID text, ".", an extension.
bool isLibraryAudioFileName(std::string_view name)
{
    constexpr std::size_t kUuidLength = 36;
    if (name.size() < kUuidLength + 2 || name[kUuidLength] != '.')
        return false;
    for (std::size_t i = 0; i < kUuidLength; ++i) {
        const char c = name[i];
        const bool hyphenPosition = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPosition ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return name.substr(kUuidLength + 1).find('.') == std::string_view::npos;
}

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

// Moves the capture into the library. Across file systems (the scratch folder may lie on
// another one) it is copied, and the source goes once the whole copy is in place, so a
// recovered capture is not recovered a second time at the next launch. When neither works
// the target stays absent (never partial) and the capture stays where it was: the item then
// names a missing file, which its delivery and the row actions handle. True when the audio
// is at the target.
bool moveIntoLibrary(const QString& source, const QString& target, const QString& audioDirectory)
{
    makePrivatePath(audioDirectory);
    return moveFile(toPath(source), toPath(target)).hasValue();
}

QString libraryFileName(const QUuid& id, const QString& capturedFile)
{
    QString extension = QFileInfo(capturedFile).suffix();
    if (extension.isEmpty())
        extension = kDefaultExtension;
    return uuidText(id) + QLatin1Char('.') + extension;
}

// The audio files of "Recordings" that no item names, as captures to add: files the library
// moved in for an item whose save an ended process cut off. Only the names the library gives
// its audio (the item's UUID, ".m4a" or ".caf"), never a temporary; in the order of their
// names. Runs on a worker thread; a file whose length cannot be read stays as it is.
QList<audio::MacCaptureResult>
unnamedAudio(const QList<MacRecordingItem>& items, const QString& audioDirectory,
             const std::function<std::optional<double>(const QString&)>& audioSeconds)
{
    QSet<QString> named;
    named.reserve(items.size());
    for (const MacRecordingItem& item : items)
        named.insert(item.audioFileName);
    QList<audio::MacCaptureResult> found;
    const QFileInfoList files =
        QDir(audioDirectory).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        const QString extension = file.suffix();
        if (named.contains(name) || !isLibraryAudioFileName(QFile::encodeName(name).toStdString())
            || (extension != kDefaultExtension && extension != QLatin1String("caf")))
            continue;
        const std::optional<double> seconds = audioSeconds(file.filePath());
        if (!seconds || !std::isfinite(*seconds) || *seconds < 0.0)
            continue;
        found.append(audio::MacCaptureResult{file.filePath(), *seconds, true, true, QString(),
                                             QUuid::fromString(file.completeBaseName())});
    }
    return found;
}

// Seconds from the recorder become part of the library file, which holds finite numbers
// only: one that is not finite (or a negative one) is stored as 0 rather than making every
// later save of the library fail.
double storableSeconds(double seconds)
{
    return std::isfinite(seconds) && seconds > 0.0 ? seconds : 0.0;
}

// The same for the notes: a time the file cannot hold becomes 0, a wall-clock time it
// cannot hold becomes the recording's own.
QList<MacLiveNote> storableNotes(QList<MacLiveNote> notes, const QDateTime& recordingCreatedAt)
{
    for (MacLiveNote& note : notes) {
        note.elapsedSeconds = storableSeconds(note.elapsedSeconds);
        if (!internetDateText(note.createdAt))
            note.createdAt = recordingCreatedAt;
    }
    return notes;
}

QString defaultRecordingTitle(const QDateTime& now)
{
    return QStringLiteral("会议录音 ") + QLocale().toString(now.toLocalTime(), QStringLiteral("MM-dd HH:mm"));
}

} // namespace

MacSyncCoordinator::MacSyncCoordinator(std::shared_ptr<RecordingDelivery> delivery,
                                       CaptureRecovery recoverInterruptedCaptures,
                                       RowActionTargets rowActionTargets,
                                       LibraryFileWriter::WriteFile writeFile, QObject* parent)
    : QObject(parent)
    , m_delivery(std::move(delivery))
    , m_rowActionTargets(std::move(rowActionTargets))
    , m_recovery(std::move(recoverInterruptedCaptures))
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
    , m_baseDirectory(defaultBaseDirectory())
    , m_metadataPath(m_baseDirectory + QLatin1Char('/') + kMetadataFileName)
    , m_audioDirectory(m_baseDirectory + QLatin1Char('/') + kAudioFolderName)
{
    // A failure shows up again, and is handled, when a recording is added.
    makePrivatePath(m_baseDirectory);
    makePrivatePath(m_audioDirectory);
    // A write cut short by a kill leaves its temporary file behind, as large as the library
    // or the recording; nothing else would ever remove it. This is the only process that
    // writes here (one instance per user), and it has not begun to.
    removeLeftoverTemporaries(toPath(m_baseDirectory),
                              [](std::string_view target) { return target == kMetadataFileName.toStdString(); });
    removeLeftoverTemporaries(toPath(m_audioDirectory), isLibraryAudioFileName);
    // Without a writer nothing is saved: an unreadable file that could not be set aside
    // would be destroyed by the next save.
    if (loadLibrary())
        m_writer = std::make_unique<LibraryFileWriter>(toPath(m_metadataPath), std::move(writeFile));
}

MacSyncCoordinator::~MacSyncCoordinator()
{
    m_lifetime.end();
}

QString MacSyncCoordinator::defaultBaseDirectory()
{
    return QFile::decodeName(applicationDataFolder().c_str());
}

void MacSyncCoordinator::finishSaving()
{
    if (m_writer)
        m_writer->finishWrites();
}

void MacSyncCoordinator::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

std::optional<QString> MacSyncCoordinator::audioFilePath(const MacRecordingItem& item) const
{
    if (!isPlainFileName(item.audioFileName))
        return std::nullopt;
    return m_audioDirectory + QLatin1Char('/') + item.audioFileName;
}

bool MacSyncCoordinator::loadLibrary()
{
    QFile file(m_metadataPath);
    if (!file.exists())
        return true;
    if (file.open(QIODevice::ReadOnly)) {
        // The text is kept, not mapped: where it already is the written form, the writer
        // writes it again as it is rather than encode every item at the first save. A
        // mapping would fail (SIGBUS) once some other program shortened the file.
        auto bytes = std::make_shared<const QByteArray>(file.readAll());
        const bool whole = file.error() == QFileDevice::NoError;
        file.close();
        auto decoded = whole ? decodeRecordingLibrary(QByteArrayView(*bytes), LibrarySnapshot::kChunkSize)
                             : Expected<DecodedRecordingLibrary, JsonError>(unexpected(JsonError{}));
        if (decoded) {
            m_snapshot = LibrarySnapshot(decoded.value().items, decoded.value().writtenRuns, std::move(bytes));
            m_recordings = std::move(decoded.value().items);
            // Once an item has been put at its top, a QList keeps free room there. Doing
            // it now moves the whole list into new memory while loading, not when the
            // first recording of the session is added.
            m_recordings.prepend(MacRecordingItem());
            m_recordings.removeFirst();
            return true;
        }
    }
    // The list starts empty. Keep the unreadable file out of the way of the next save:
    // one bad item or a hand edit must not cost the whole library.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = m_metadataPath + QStringLiteral(".unreadable-") + stamp;
    for (int attempt = 2; QFileInfo::exists(aside); ++attempt)
        aside = m_metadataPath + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(attempt);
    return QFile::rename(m_metadataPath, aside);
}

void MacSyncCoordinator::saveLibrary(LibraryFileWriter::Handoff handoff)
{
    // A write that fails (a full disk) leaves the previous file as it was; the list in
    // memory is unchanged and the next save writes all of it. Without a writer nothing is
    // saved, and nothing the save would make redundant goes.
    if (m_writer)
        m_writer->save(m_snapshot, std::move(handoff));
}

qsizetype MacSyncCoordinator::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_recordings.size(); ++i) {
        if (m_recordings.at(i).id() == id)
            return i;
    }
    return -1;
}

void MacSyncCoordinator::replaceRecording(qsizetype index, const MacRecordingItem& item)
{
    m_recordings[index] = item;
    m_snapshot.replace(index, item);
    Q_EMIT recordingsChanged();
    saveLibrary();
}

void MacSyncCoordinator::endDelivery(const QUuid& id)
{
    const auto running = m_deliveriesRunning.find(id);
    if (running != m_deliveriesRunning.end() && --running.value() <= 0)
        m_deliveriesRunning.erase(running);
}

void MacSyncCoordinator::addRecording(const audio::MacCaptureResult& capture, const QString& title,
                                      const MacSyncDestination& destination,
                                      const std::optional<QString>& folderID,
                                      const std::optional<QString>& folderName, const QList<MacLiveNote>& liveNotes)
{
    addCapture(capture, title, destination, folderID, folderName, liveNotes, true);
}

LibraryFileWriter::Handoff MacSyncCoordinator::handoffOf(const audio::MacCaptureResult& capture,
                                                         bool audioInPlace) const
{
    LibraryFileWriter::Handoff handoff;
    // Until its save is on the disk the raw capture is what leads back to the recording;
    // when the audio did not get in, it is all there is of it.
    if (audioInPlace && !capture.rawCaptureFile.isEmpty())
        handoff.redundantFiles.push_back(toPath(capture.rawCaptureFile));
    handoff.keptIn = toPath(m_audioDirectory);
    return handoff;
}

bool MacSyncCoordinator::addCapture(const audio::MacCaptureResult& capture, const QString& title,
                                    const MacSyncDestination& destination,
                                    const std::optional<QString>& folderID,
                                    const std::optional<QString>& folderName,
                                    const QList<MacLiveNote>& liveNotes, bool deliverNow)
{
    if (!capture.captureID.isNull()) {
        if (const qsizetype known = indexOf(capture.captureID); known >= 0) {
            giveAudioToItem(known, capture);
            return false;
        }
    }
    const QUuid id = capture.captureID.isNull() ? QUuid::createUuid() : capture.captureID;
    const QString fileName = libraryFileName(id, capture.fileURL);
    const bool audioInPlace =
        moveIntoLibrary(capture.fileURL, m_audioDirectory + QLatin1Char('/') + fileName, m_audioDirectory);

    const QDateTime now = m_clock();
    QString trimmedTitle = title.trimmed();
    if (trimmedTitle.isEmpty())
        trimmedTitle = defaultRecordingTitle(now);

    const MacRecordingItem item(id, trimmedTitle, now, storableSeconds(capture.duration), fileName, destination,
                                folderID, folderName, capture.capturedSystemAudio, capture.capturedMicrophone,
                                std::nullopt, {}, storableNotes(liveNotes, now), MacSyncState::pending,
                                std::nullopt, std::nullopt);
    m_recordings.prepend(item);
    m_snapshot.prepend(item);
    if (deliverNow)
        postDelivery(id);
    Q_EMIT recordingsChanged();
    LibraryFileWriter::Handoff handoff = handoffOf(capture, audioInPlace);
    // Its title and notes are nowhere else: a second termination signal lets this save end first.
    handoff.holdEnd = true;
    saveLibrary(std::move(handoff));
    return true;
}

void MacSyncCoordinator::giveAudioToItem(qsizetype index, const audio::MacCaptureResult& capture)
{
    MacRecordingItem item = m_recordings.at(index);
    const std::optional<QString> current = audioFilePath(item);
    bool audioInPlace = false;
    if (current && QFileInfo::exists(*current)) {
        // A second copy of audio the item has (an export of its raw capture, made again).
        if (QFileInfo(capture.fileURL) != QFileInfo(*current))
            QFile::remove(capture.fileURL);
        audioInPlace = true;
    } else {
        const QString fileName = libraryFileName(item.id(), capture.fileURL);
        audioInPlace = moveIntoLibrary(capture.fileURL, m_audioDirectory + QLatin1Char('/') + fileName,
                                       m_audioDirectory);
        if (audioInPlace && item.audioFileName != fileName) {
            item.audioFileName = fileName;
            m_recordings[index] = item;
            m_snapshot.replace(index, item);
            Q_EMIT recordingsChanged();
        }
    }
    saveLibrary(handoffOf(capture, audioInPlace));
}

void MacSyncCoordinator::postDelivery(const QUuid& id)
{
    // Counted from now: the posted delivery is as good as running. Posted, not started
    // here: a task starts running inside its caller, and a recovery adding several items
    // must insert them all before the first delivery begins. The delivery counts itself
    // as running before it announces anything.
    ++m_deliveriesRunning[id];
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            endDelivery(id);
            syncRecording(id);
        },
        Qt::QueuedConnection);
}

QCoro::Task<> MacSyncCoordinator::recoverInterruptedRecordings()
{
    const Lifetime::Watch alive = m_lifetime.watch();
    int added = 0;
    const auto addRecovered = [&](const audio::MacCaptureResult& capture) {
        if (addCapture(capture, qtTrId("recording.recoveredTitle"), MacSyncDestination::personalICloud(),
                       std::nullopt, std::nullopt, {}, m_deliveriesResumed))
            ++added;
    };

    // First the audio already in the library without an item: a raw capture of the same
    // recording is then known as handed on, and removed rather than exported again.
    if (m_recovery.audioSeconds) {
        QFuture<QList<audio::MacCaptureResult>> listing = QtConcurrent::run(
            [items = m_recordings, folder = m_audioDirectory, seconds = m_recovery.audioSeconds] {
                return unnamedAudio(items, folder, seconds);
            });
        const QList<audio::MacCaptureResult> unnamed = co_await listing;
        if (alive.ended())
            co_return;
        for (const audio::MacCaptureResult& capture : unnamed)
            addRecovered(capture);
    }

    if (m_recovery.captures) {
        // The list as it is now, shared with the recovery's thread (the main thread's next
        // change copies it rather than touch this one).
        audio::CaptureHandedOn handedOn = [items = m_recordings, folder = m_audioDirectory](const QUuid& id) {
            for (const MacRecordingItem& item : items) {
                if (item.id() == id)
                    return isPlainFileName(item.audioFileName)
                        && QFileInfo::exists(folder + QLatin1Char('/') + item.audioFileName);
            }
            return false;
        };
        const QList<audio::MacCaptureResult> captures = co_await m_recovery.captures(std::move(handedOn));
        if (alive.ended())
            co_return;
        for (const audio::MacCaptureResult& capture : captures)
            addRecovered(capture);
    }

    if (added > 0) {
        m_recoveredRecordingCount = added;
        Q_EMIT recoveredRecordingCountChanged();
    }
}

void MacSyncCoordinator::resumeUnfinishedDeliveries()
{
    m_deliveriesResumed = true;
    bool posted = false;
    for (const MacRecordingItem& item : std::as_const(m_recordings)) {
        const bool unfinished =
            item.syncState == MacSyncState::pending || item.syncState == MacSyncState::syncing;
        if (unfinished && !isDeliveryRunning(item.id())) {
            postDelivery(item.id());
            posted = true;
        }
    }
    if (posted)
        Q_EMIT recordingsChanged(); // isDeliveryRunning changed
}

QCoro::Task<> MacSyncCoordinator::retrySync(MacRecordingItem item)
{
    co_await syncRecording(item.id());
}

QCoro::Task<> MacSyncCoordinator::syncRecording(QUuid id)
{
    qsizetype index = indexOf(id);
    if (index < 0)
        co_return;
    const MacRecordingItem copy = m_recordings.at(index);
    ++m_deliveriesRunning[id];
    {
        MacRecordingItem syncing = copy;
        syncing.syncState = MacSyncState::syncing;
        syncing.syncErrorMessage.reset();
        replaceRecording(index, syncing);
    }

    // The coordinator may be destroyed while the delivery waits; the delivery itself is
    // kept alive by this frame.
    const Lifetime::Watch alive = m_lifetime.watch();
    const std::shared_ptr<RecordingDelivery> delivery = m_delivery;
    const std::optional<QString> audioFile = audioFilePath(copy);

    std::optional<QString> remoteID;
    std::optional<DeliveryError> failure;
    if (copy.destination.isTeam()) {
        auto published = co_await delivery->publishToTeam(copy, audioFile, copy.destination.teamID());
        if (published)
            remoteID = published.value();
        else
            failure = published.error();
    } else {
        auto saved = co_await delivery->syncToPersonalICloud(copy, audioFile);
        if (saved)
            remoteID = uuidText(copy.id());
        else
            failure = saved.error();
    }

    if (alive.ended())
        co_return;
    endDelivery(id);
    index = indexOf(id);
    if (index < 0)
        co_return; // removed while the delivery ran: nothing to record
    MacRecordingItem outcome = m_recordings.at(index);
    if (failure) {
        outcome.syncState = MacSyncState::failed;
        outcome.syncErrorMessage = failure->message;
    } else {
        outcome.syncState = MacSyncState::synced;
        outcome.syncErrorMessage.reset();
        outcome.remoteRecordingID = remoteID;
    }
    replaceRecording(index, outcome);
}

} // namespace corvandle::library
