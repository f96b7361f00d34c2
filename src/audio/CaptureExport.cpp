#include "audio/CaptureExport.h"

#include "audio/CaptureFolders.h"
#include "audio/M4aExporter.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <system_error>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvandle::audio {

namespace fs = std::filesystem;

namespace {

void removeQuietly(const fs::path& file)
{
    std::error_code ignored;
    fs::remove(file, ignored);
}

QString pathText(const fs::path& file)
{
    return QString::fromStdString(file.string());
}

bool isRawCaptureName(const fs::path& file)
{
    const QString name = pathText(file.filename());
    return !name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".caf"), Qt::CaseInsensitive)
        && name.size() > 4;
}

// Holds an exclusive, non-blocking flock on a raw file for as long as the
// recovery works on it. The recorder that writes a raw file holds such a lock
// until it is done with the file, so a file whose lock is taken belongs to a
// live recording and must not be exported or deleted under it.
//
// A name the recovery cannot open as a file of its own (a symbolic link, a
// file it may not read, a device) is none of its business: it is left alone,
// never sized through a link, never deleted.
class RawFileClaim {
public:
    enum class Outcome { claimed, heldElsewhere, notOurs };

    explicit RawFileClaim(const fs::path& file)
    {
        m_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        struct stat info {};
        if (m_fd < 0 || ::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
            return;
        m_size = static_cast<std::uintmax_t>(info.st_size);
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            m_outcome = Outcome::heldElsewhere;
            return;
        }
        m_outcome = Outcome::claimed;
    }
    ~RawFileClaim()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawFileClaim(const RawFileClaim&) = delete;
    RawFileClaim& operator=(const RawFileClaim&) = delete;

    Outcome outcome() const { return m_outcome; }
    // The size of the file that was opened (not of whatever the name may
    // point to by now).
    std::uintmax_t size() const { return m_size; }

private:
    int m_fd = -1;
    std::uintmax_t m_size = 0;
    Outcome m_outcome = Outcome::notOurs;
};

} // namespace

fs::path CaptureExport::exportForStop(const fs::path& rawFile, const fs::path& target)
{
    removeQuietly(target);
    if (!M4aExporter::exportToM4a(rawFile, target))
        return rawFile;
    return target;
}

QList<MacCaptureResult> CaptureExport::recoverFolder(const fs::path& captureFolder,
                                                     const fs::path& exportFolder,
                                                     const CaptureHandedOn& handedOn)
{
    std::vector<fs::path> listing;
    {
        std::error_code ec;
        fs::directory_iterator it(captureFolder, ec);
        if (ec)
            return {};
        for (const fs::directory_entry& entry : it) {
            std::error_code typeError;
            if (entry.is_regular_file(typeError) && isRawCaptureName(entry.path()))
                listing.push_back(entry.path());
        }
    }
    std::sort(listing.begin(), listing.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });

    QList<MacCaptureResult> results;
    std::vector<fs::path> targets;
    for (const fs::path& raw : listing) {
        RawFileClaim claim(raw);
        if (claim.outcome() != RawFileClaim::Outcome::claimed)
            continue;
        removeQuietly(exportFolder / fs::path(raw.filename()).replace_extension(".m4a"));
        const QUuid captureID = QUuid::fromString(pathText(raw.stem()));
        // An export named after the raw file is replaced by the next recovery, never left
        // behind by one cut short; two raw files of one id (in two letter cases) share none.
        fs::path target = captureFolder / fs::path(raw.filename()).replace_extension(".m4a");
        if (captureID.isNull() || std::find(targets.begin(), targets.end(), target) != targets.end())
            target = captureFolder / newCaptureFileName(".m4a");
        targets.push_back(target);

        if (!captureID.isNull() && handedOn && handedOn(captureID)) {
            removeQuietly(raw);
            removeQuietly(target);
            continue;
        }
        if (claim.size() <= kMinimumRawFileBytes) {
            removeQuietly(raw);
            continue;
        }
        const std::optional<double> seconds = M4aExporter::audioDurationSeconds(raw);
        if (!seconds || !std::isfinite(*seconds) || *seconds < kMinimumRecoveredSeconds) {
            removeQuietly(raw);
            continue;
        }

        const fs::path handedOnFile = exportForStop(raw, target);
        results.append(MacCaptureResult{pathText(handedOnFile), *seconds, true, true,
                                        handedOnFile == raw ? QString() : pathText(raw), captureID});
    }
    return results;
}

} // namespace corvandle::audio
