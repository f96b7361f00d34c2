// What a save of the recording library costs, how long loading takes, and how much
// memory the library needs, for generated libraries of realistic items (a title, a
// transcript, its segments and live notes: about 6 KB of JSON each).
//
//   corvandle_library_bench [items ...]            (default: 1000 10000 100000)
//
// Each size runs in two fresh processes of this program: one generates the library file,
// the other measures it, so the peak memory reported is that of loading and saving alone.
// The measuring process loads the file through MacSyncCoordinator (the start-up load),
// then adds recordings whose delivery answers at once, the way a stop reaches the
// library: each recording saves three times (added, syncing, synced). For each added
// recording it times how long the main thread spent inside the library, and how long it
// took until the file on the disk held the new item, found by reading the file itself:
// the first write after the launch apart from the later ones. For comparison it also
// times a write with nothing kept from before, and what each save cost the main thread
// when saves ran there (the whole list printed as one document by Qt, written and flushed).

#include "library/AtomicFiles.h"
#include "library/MacSyncCoordinator.h"
#include "library/RecordingLibraryFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace corvandle;
using namespace corvandle::library;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double peakMegabytes()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Meeting-like text from a fixed vocabulary, with a Chinese phrase now and then.
class TextMaker {
public:
    explicit TextMaker(unsigned seed) : m_random(seed) {}

    QString words(int approximateLength)
    {
        static const char* const vocabulary[] = {
            "we",       "should",   "ship",     "the",       "release", "on",        "Friday",   "budget",
            "customer", "feedback", "roadmap",  "decision",  "action",  "item",      "follow",   "up",
            "with",     "design",   "team",     "about",     "latency", "dashboard", "quarter",  "numbers",
            "hiring",   "plan",     "review",   "next",      "week",    "agreed",    "blocked",  "by",
            "legal",    "pricing",  "page",     "migration", "server",  "onboarding", "metrics", "retention"};
        QString text;
        text.reserve(approximateLength + 16);
        while (text.size() < approximateLength) {
            if (m_random() % 40 == 0)
                text += QStringLiteral("我们下周再讨论这个问题。");
            else
                text += QLatin1String(vocabulary[m_random() % std::size(vocabulary)]);
            text += m_random() % 12 == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
        }
        return text;
    }

    int below(int bound) { return static_cast<int>(m_random() % static_cast<unsigned>(bound)); }

private:
    std::mt19937 m_random;
};

MacRecordingItem makeItem(TextMaker& text, int index)
{
    const QDateTime created = QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC).addSecs(index * 3600LL);
    QList<MacTranscriptSegment> segments;
    double start = 0.0;
    for (int i = 0; i < 8; ++i) {
        const double length = 5.0 + text.below(40);
        segments.append(MacTranscriptSegment{text.words(200), start, length, i % 2 == 0});
        start += length;
    }
    QList<MacLiveNote> notes;
    for (int i = 0; i < 6; ++i)
        notes.append(MacLiveNote{QUuid::createUuid(), 30.0 * i + 0.25, i == 3 ? QString() : text.words(60),
                                 created.addSecs(30 * i)});
    const QUuid id = QUuid::createUuid();
    const bool team = index % 3 == 0;
    return MacRecordingItem(id, text.words(40), created, start, uuidText(id) + QStringLiteral(".m4a"),
                            team ? MacSyncDestination::team(QStringLiteral("team-7"), QStringLiteral("Sales"))
                                 : MacSyncDestination::personalICloud(),
                            team ? std::optional<QString>(QStringLiteral("f-12")) : std::nullopt,
                            team ? std::optional<QString>(QStringLiteral("Customer calls")) : std::nullopt, true,
                            true, text.words(1000), segments, notes, MacSyncState::synced, std::nullopt,
                            uuidText(id));
}

// Every delivery succeeds at once, so each recording's three saves come back to back.
class InstantDelivery : public RecordingDelivery {
public:
    QCoro::Task<Expected<void, DeliveryError>> syncToPersonalICloud(MacRecordingItem, std::optional<QString>) override
    {
        co_return Expected<void, DeliveryError>();
    }
    QCoro::Task<Expected<QString, DeliveryError>> publishToTeam(MacRecordingItem, std::optional<QString>,
                                                                QString) override
    {
        co_return QStringLiteral("remote");
    }
};

QString libraryFolder(const QString& dataHome)
{
    return dataHome + QStringLiteral("/CorvandleMac");
}

int generate(int items, const QString& dataHome)
{
    TextMaker text(20250314u + static_cast<unsigned>(items));
    QList<MacRecordingItem> library;
    library.reserve(items);
    for (int i = 0; i < items; ++i)
        library.append(makeItem(text, i));
    QDir().mkpath(libraryFolder(dataHome));
    const auto encoded = encodeRecordingLibrary(library);
    return replaceFileAtomically((libraryFolder(dataHome) + QStringLiteral("/recordings.json")).toStdString(),
                                 encoded.bytes)
        ? 0
        : 1;
}

struct Spread {
    double median = 0.0;
    double max = 0.0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? Spread{} : Spread{values[values.size() / 2], values.back()};
}

// Waits until the library file on the disk holds the item, reading the file as another
// process would: a new version appears by rename, and the newest item stands first in it.
double millisecondsUntilOnDisk(const QString& file, const QUuid& id, Clock::time_point since)
{
    const QByteArray wanted = QByteArrayLiteral("\"id\": \"") + uuidText(id).toLatin1() + '"';
    const QByteArray path = QFile::encodeName(file);
    struct stat seen {};
    for (;;) {
        struct stat now {};
        if (::stat(path.constData(), &now) == 0
            && (now.st_ino != seen.st_ino || now.st_mtim.tv_nsec != seen.st_mtim.tv_nsec
                || now.st_mtim.tv_sec != seen.st_mtim.tv_sec)) {
            seen = now;
            QFile reader(file);
            if (reader.open(QIODevice::ReadOnly) && reader.read(64 * 1024).contains(wanted))
                return millisecondsSince(since);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

int measure(int items, const QString& dataHome)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    const QString file = libraryFolder(dataHome) + QStringLiteral("/recordings.json");
    const double fileMegabytes = static_cast<double>(QFileInfo(file).size()) / (1024.0 * 1024.0);

    auto start = Clock::now();
    MacSyncCoordinator library(std::make_shared<InstantDelivery>(), {});
    const double loadMs = millisecondsSince(start);
    const double peakAfterLoad = peakMegabytes();
    if (library.recordings().size() != items) {
        std::fprintf(stderr, "loaded %lld of %d items\n", static_cast<long long>(library.recordings().size()), items);
        return 1;
    }

    // Recordings as a stop hands them over: add (one save), wait until the file holds the
    // item, then the delivery runs from the event loop (two saves in one stretch, since it
    // answers at once), and the writer finishes them before the next recording.
    QTemporaryDir scratch;
    const int recordings = items >= 100000 ? 5 : 10;
    std::vector<double> addMs;
    std::vector<double> deliveryMs;
    std::vector<double> laterOnDiskMs;
    double firstOnDiskMs = 0.0;
    TextMaker text(7u);
    for (int i = 0; i < recordings; ++i) {
        const QString capture = scratch.path() + QStringLiteral("/capture-%1.m4a").arg(i);
        QFile audio(capture);
        if (!audio.open(QIODevice::WriteOnly) || audio.write(QByteArray(64 * 1024, 'a')) != 64 * 1024)
            return 1;
        audio.close();
        QList<MacLiveNote> notes;
        for (int n = 0; n < 6; ++n)
            notes.append(MacLiveNote{QUuid::createUuid(), 30.0 * n, text.words(60), QDateTime::currentDateTimeUtc()});

        start = Clock::now();
        library.addRecording(audio::MacCaptureResult{capture, 1800.0, true, true, {}, {}}, text.words(40),
                             MacSyncDestination::personalICloud(), std::nullopt, std::nullopt, notes);
        addMs.push_back(millisecondsSince(start));
        const double onDiskMs = millisecondsUntilOnDisk(file, library.recordings().first().id(), start);
        if (i == 0)
            firstOnDiskMs = onDiskMs;
        else
            laterOnDiskMs.push_back(onDiskMs);

        start = Clock::now();
        QCoreApplication::processEvents();
        deliveryMs.push_back(millisecondsSince(start));
        library.finishSaving();
    }
    if (library.recordings().first().syncState != MacSyncState::synced) {
        std::fprintf(stderr, "the delivery did not run inside the measured stretch\n");
        return 1;
    }
    const double peakAfterSaves = peakMegabytes();

    // One whole write with nothing kept from before, as the writer's first write after a launch.
    start = Clock::now();
    const auto encoded = encodeRecordingLibrary(library.recordings());
    const double encodeMs = millisecondsSince(start);
    start = Clock::now();
    const bool written = replaceFileAtomically(file.toStdString(), encoded.bytes).hasValue();
    const double writeMs = millisecondsSince(start);

    const Spread add = spreadOf(addMs);
    const Spread delivery = spreadOf(deliveryMs);
    const Spread later = spreadOf(laterOnDiskMs);
    std::printf("%7d items  file %7.1f MB  load %8.1f ms  peak memory after load %7.0f MB, after the saves %7.0f MB\n",
                items, fileMegabytes, loadMs, peakAfterLoad, peakAfterSaves);
    std::printf("               added recording in the file on disk: first write after launch %.1f ms; "
                "later writes median %.1f ms max %.1f ms\n",
                firstOnDiskMs, later.median, later.max);
    std::printf("               main thread per save: add (1 save) median %.2f ms max %.2f ms; "
                "delivery (2 saves) median %.2f ms max %.2f ms\n",
                add.median, add.max, delivery.median, delivery.max);
    std::printf("               a write with nothing kept %.1f ms (encode %.1f, write+flush %.1f)\n",
                encodeMs + writeMs, encodeMs, writeMs);

    // What every save cost the main thread before: the whole list as one document through
    // Qt's printer, then the write. Beyond 10,000 items it takes minutes and gigabytes.
    bool rewritten = true;
    if (items <= 10000) {
        start = Clock::now();
        QJsonArray array;
        for (const MacRecordingItem& item : library.recordings())
            array.append(encodeJson(item).value());
        const QByteArray document = QJsonDocument(array).toJson(QJsonDocument::Indented);
        array = {};
        rewritten = replaceFileAtomically(file.toStdString(), document).hasValue();
        std::printf("               before: a save on the main thread (whole document through Qt) %.1f ms\n",
                    millisecondsSince(start));
    }
    return written && rewritten ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 3 && arguments[0] == QLatin1String("--generate"))
        return generate(arguments[1].toInt(), arguments[2]);
    if (arguments.size() == 3 && arguments[0] == QLatin1String("--measure"))
        return measure(arguments[1].toInt(), arguments[2]);

    QList<int> sizes;
    for (const QString& argument : arguments)
        sizes.append(argument.toInt());
    if (sizes.isEmpty())
        sizes = {1000, 10000, 100000};
    for (const int items : sizes) {
        QTemporaryDir dataHome;
        const QString count = QString::number(items);
        const auto run = [&](const char* mode) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QLatin1String(mode), count, dataHome.path()});
            return child.waitForFinished(-1) && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
        };
        if (!run("--generate") || !run("--measure")) {
            std::fprintf(stderr, "%d items: the run failed\n", items);
            return 1;
        }
        std::fflush(stdout);
    }
    return 0;
}
