#include "audio/CaptureTimeEstimator.h"

#include <algorithm>
#include <cmath>

namespace corvandle::audio {

namespace {

double seconds(CaptureTimeEstimator::TimePoint time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

} // namespace

CaptureTimeEstimator::CaptureTimeEstimator(double streamRate, double recordingRate)
    : m_streamRate(streamRate > 0.0 ? streamRate : 1.0)
    , m_recordingRate(recordingRate > 0.0 ? recordingRate : 1.0)
{
}

void CaptureTimeEstimator::arrived(std::size_t frames, TimePoint arrival)
{
    m_position += frames;
    const double now = seconds(arrival);
    const double bound = now - static_cast<double>(m_position) / m_streamRate;
    if (!m_started) {
        m_started = true;
        m_origin = bound;
        m_lastArrival = now;
        return;
    }
    const double elapsed = std::max(0.0, now - m_lastArrival);
    m_lastArrival = now;
    m_origin = std::min(bound, m_origin + kMaxDriftRate * elapsed);

    if (bound - m_origin <= kResyncLateness) {
        m_lateRun = false;
        return;
    }
    if (!m_lateRun) {
        m_lateRun = true;
        m_lateSince = now;
        m_lateRunSettled = false;
        return;
    }
    if (now - m_lateSince < kResyncAfter / 2)
        return;
    m_lateRunOrigin = m_lateRunSettled ? std::min(m_lateRunOrigin, bound) : bound;
    m_lateRunSettled = true;
    if (now - m_lateSince >= kResyncAfter) {
        m_origin = m_lateRunOrigin;
        m_lateRun = false;
    }
}

void CaptureTimeEstimator::skipped(std::size_t frames)
{
    m_position += frames;
}

std::int64_t CaptureTimeEstimator::slotOf(std::uint64_t position) const
{
    // Rounded in two parts, so that at equal rates consecutive frames get
    // consecutive slots whatever the origin's fraction.
    const auto base = static_cast<std::int64_t>(std::llround(m_origin * m_recordingRate));
    const auto offset =
        static_cast<std::int64_t>(std::llround(static_cast<double>(position) * m_recordingRate / m_streamRate));
    return base + offset;
}

} // namespace corvandle::audio
