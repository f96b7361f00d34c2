// What 200 kills (SIGKILL) during a stream of adds leave, and what one launch
// makes of it: the library's side of a recording's way in, as a stop hands it
// over (the M4A in the cache folder, its raw capture in ActiveCapture, both
// named by the recording's id), added one after the other as fast as the
// library takes them, into a library of earlier recordings.
//
//   corvandle_library_kill_bench [--kills N] [--items N]      (default: 200 kills, 10000 items)
//
// Each round starts this program again as an adder and kills it at a random
// moment once it adds (0-400 ms). The adder logs each recording's id once its
// files exist, before it hands it to the library. After the last kill, a
// launch as the program makes one (the library, then its recovery with the
// capture engine's own recovery of raw captures) and the library's last write.
// Then it counts, against the log: recordings the launch has not (lost),
// recordings twice, audio files in "Recordings" that no item names, raw
// captures left, items whose audio is missing. The goal is none of each.

#include "audio/CafFileWriter.h"
#include "audio/M4aExporter.h"
#include "audio/MacAudioCaptureEngine.h"
#include "common/StrictJson.h"
#include "library/MacSyncCoordinator.h"
#include "library/RecordingLibraryFile.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

namespace {

using namespace corvandle;
using namespace corvandle::library;
namespace fs = std::filesystem;

constexpr double kTakeSeconds = 1.2; // the recovery keeps raw captures of a second or more
constexpr double kRate = 48000.0;

class InstantDelivery final : public RecordingDelivery {
public:
    QCoro::Task<Expected<void, DeliveryError>> syncToPersonalICloud(MacRecordingItem, std::optional<QString>) override
    {
        co_return Expected<void, DeliveryError>();
    }
    QCoro::Task<Expected<QString, DeliveryError>> publishToTeam(MacRecordingItem item, std::optional<QString>,
                                                                QString) override
    {
        co_return uuidText(item.id());
    }
};

struct Folders {
    QString root;
    QString data() const { return root + "/data"; }
    QString library() const { return data() + "/CorvandleMac"; }
    QString audio() const { return library() + "/Recordings"; }
    QString capture() const { return library() + "/ActiveCapture"; }
    QString exports() const { return root + "/cache/CorvandleMac/CorvandleMacCapture"; }
    QString templates() const { return root + "/templates"; }
    QString log() const { return root + "/added.log"; }
};

fs::path pathOf(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

bool makeTemplates(const Folders& folders, int items)
{
    QDir().mkpath(folders.templates());
    QDir().mkpath(folders.library());
    {
        auto raw = audio::CafFileWriter::open(pathOf(folders.templates() + "/take.caf"), kRate);
        if (!raw)
            return false;
        std::vector<float> tone(static_cast<std::size_t>(kTakeSeconds * kRate));
        for (std::size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / kRate));
        if (!raw->write(tone.data(), tone.size()))
            return false;
    }
    if (!audio::M4aExporter::exportToM4a(pathOf(folders.templates() + "/take.caf"),
                                         pathOf(folders.templates() + "/take.m4a")))
        return false;
    QList<MacRecordingItem> earlier;
    for (int i = 0; i < items; ++i)
        earlier.append(MacRecordingItem(QUuid::createUuid(), QStringLiteral("Earlier meeting %1").arg(i),
                                        QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC).addSecs(3600LL * i),
                                        1800.0, QStringLiteral("missing-%1.m4a").arg(i),
                                        MacSyncDestination::personalICloud(), std::nullopt, std::nullopt, true, true,
                                        QStringLiteral("A transcript of the meeting, some sentences long."), {}, {},
                                        MacSyncState::synced, std::nullopt, std::nullopt));
    QFile file(folders.library() + "/recordings.json");
    return file.open(QIODevice::WriteOnly) && file.write(encodeRecordingLibrary(earlier).bytes) >= 0;
}

// The adder: hands recordings to the library as fast as it takes them, until killed.
int add(const Folders& folders)
{
    MacSyncCoordinator library(std::make_shared<InstantDelivery>(), {});
    QDir().mkpath(folders.capture());
    QDir().mkpath(folders.exports());
    QFile log(folders.log());
    if (!log.open(QIODevice::Append))
        return 1;
    std::fputs("adding\n", stdout);
    std::fflush(stdout);
    for (int take = 0;; ++take) {
        const QUuid id = QUuid::createUuid();
        const QString raw = folders.capture() + '/' + uuidText(id) + ".caf";
        const QString m4a = folders.exports() + '/' + uuidText(id) + ".m4a";
        if (!QFile::copy(folders.templates() + "/take.caf", raw) || !QFile::copy(folders.templates() + "/take.m4a", m4a))
            return 1;
        log.write(uuidText(id).toLatin1() + '\n');
        log.flush();
        const MacLiveNote note{QUuid::createUuid(), 0.5, QStringLiteral("note"), QDateTime::currentDateTimeUtc()};
        library.addRecording(audio::MacCaptureResult{m4a, kTakeSeconds, true, true, raw, id},
                             QStringLiteral("Take %1").arg(take), MacSyncDestination::personalICloud(),
                             std::nullopt, std::nullopt, {note});
        QCoreApplication::processEvents(); // the deliveries run and save, as in the program
    }
}

// A launch: the library, its recovery, its last write.
void launch(const Folders& folders)
{
    MacSyncCoordinator::CaptureRecovery recovery{
        [&folders](audio::CaptureHandedOn handedOn) {
            return audio::MacAudioCaptureEngine::recoverInterruptedCaptures(
                audio::MacAudioCaptureEngine::Folders{pathOf(folders.capture()), pathOf(folders.exports())},
                std::move(handedOn));
        },
        [](const QString& file) { return audio::M4aExporter::audioDurationSeconds(pathOf(file)); }};
    MacSyncCoordinator library(std::make_shared<InstantDelivery>(), std::move(recovery));
    QCoro::waitFor(library.recoverInterruptedRecordings());
    library.resumeUnfinishedDeliveries();
    QCoreApplication::processEvents();
    library.finishSaving();
}

int run(const QString& program, const Folders& folders, int kills, int items)
{
    if (!makeTemplates(folders, items)) {
        std::fputs("corvandle_library_kill_bench: cannot make the template recording\n", stderr);
        return 1;
    }
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(0, 400);
    for (int kill = 0; kill < kills; ++kill) {
        QProcess adder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", folders.data());
        adder.setProcessEnvironment(environment);
        adder.start(program, {"--adder", folders.root});
        if (!adder.waitForStarted() || !adder.waitForReadyRead(60000)) {
            std::fputs("corvandle_library_kill_bench: the adder did not start\n", stderr);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        adder.kill();
        adder.waitForFinished();
    }

    qputenv("XDG_DATA_HOME", QFile::encodeName(folders.data()));
    launch(folders);

    QFile logFile(folders.log());
    logFile.open(QIODevice::ReadOnly);
    QSet<QString> logged;
    for (const QByteArray& line : logFile.readAll().split('\n'))
        if (!line.isEmpty())
            logged.insert(QString::fromLatin1(line));
    QFile libraryFile(folders.library() + "/recordings.json");
    libraryFile.open(QIODevice::ReadOnly);
    const auto decoded = decodeRecordingLibrary(libraryFile.readAll());
    if (!decoded) {
        std::fputs("corvandle_library_kill_bench: the library file cannot be read\n", stderr);
        return 1;
    }
    QSet<QString> ids;
    QSet<QString> named;
    int twice = 0;
    int missingAudio = 0;
    int withoutNotes = 0;
    for (const MacRecordingItem& item : decoded.value()) {
        if (item.audioFileName.startsWith(QLatin1String("missing-")))
            continue;
        const QString id = uuidText(item.id());
        if (ids.contains(id))
            ++twice;
        ids.insert(id);
        named.insert(item.audioFileName);
        if (!QFileInfo::exists(folders.audio() + '/' + item.audioFileName))
            ++missingAudio;
        if (item.liveNotes.isEmpty())
            ++withoutNotes;
    }
    int lost = 0;
    for (const QString& id : logged)
        if (!ids.contains(id))
            ++lost;
    // Killed between a take's files and its log line: a recording all the same.
    const int unlogged = static_cast<int>((ids - logged).size());
    int unnamed = 0;
    for (const QString& name : QDir(folders.audio()).entryList(QDir::Files | QDir::Hidden))
        if (!named.contains(name))
            ++unnamed;
    const int rawLeft = static_cast<int>(QDir(folders.capture()).entryList(QDir::Files | QDir::Hidden).size());

    std::printf("%d kills during adds to a library of %d items, then a launch:\n", kills, items);
    std::printf("  recordings handed to the library   %lld\n", static_cast<long long>(logged.size()));
    std::printf("  recordings in the library          %lld (%d of them recovered, without their notes;\n"
                "                                      %d killed before their log line)\n",
                static_cast<long long>(ids.size()), withoutNotes, unlogged);
    std::printf("  lost                                %d\n", lost);
    std::printf("  in the library twice                %d\n", twice);
    std::printf("  audio files that no item names      %d\n", unnamed);
    std::printf("  raw captures left                   %d\n", rawLeft);
    std::printf("  items whose audio is missing        %d\n", missingAudio);
    return lost + twice + unnamed + rawLeft + missingAudio == 0 ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--adder"))
        return add(Folders{arguments[2]});
    int kills = 200;
    int items = 10000;
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--kills"))
            kills = arguments[i + 1].toInt();
        else if (arguments[i] == QLatin1String("--items"))
            items = arguments[i + 1].toInt();
    }
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    return run(application.applicationFilePath(), Folders{root.path()}, kills, items);
}
