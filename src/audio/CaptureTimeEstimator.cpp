/*
 * Keeps two drifting lowest bounds on a stream's origin, one from arrival times and one from the
 * server's timing, and maps frame positions to recording-rate slots. arrived() and skipped()
 * advance the frame count. The first captured() switches the estimate to the server envelope, and
 * each call feeds serverBound(). That function watches for a sustained late run and, when arrivals
 * confirm it, moves both origins forward. slotOf() reads whichever envelope is active.
 */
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

// Non-positive rates fall back to 1.0, so the divisions in arrived(), captured() and slotOf()
// never divide by zero.
CaptureTimeEstimator::CaptureTimeEstimator(double streamRate, double recordingRate, bool expectServerTiming)
    : m_streamRate(streamRate > 0.0 ? streamRate : 1.0)
    , m_recordingRate(recordingRate > 0.0 ? recordingRate : 1.0)
    , m_expectServerTiming(expectServerTiming)
{
}

void CaptureTimeEstimator::Envelope::take(double bound, double now)
{
    if (!known) {
        known = true;
        origin = bound;
        lastSeen = now;
        return;
    }
    // The kept bound rises by at most kMaxDriftRate per second since it was last seen: origin 10.0
    // seen 2 s ago caps a new bound of 10.004 at 10.001.
    origin = std::min(bound, origin + kMaxDriftRate * std::max(0.0, now - lastSeen));
    lastSeen = std::max(lastSeen, now);
}

void CaptureTimeEstimator::arrived(std::size_t frames, TimePoint arrival)
{
    m_position += frames;
    const double now = seconds(arrival);
    if (m_firstArrival < 0.0)
        m_firstArrival = now;
    m_lastArrival = now;
    // No frame arrives before it was captured: 4800 frames counted at 48 kHz, arriving at t=5.0,
    // give origin <= 4.9.
    const double bound = now - static_cast<double>(m_position) / m_streamRate;
    m_arrival.take(bound, now);
    if (m_lateRun && m_lateRunSettled) {
        m_lateRunArrival = m_lateRunArrived ? std::min(m_lateRunArrival, bound) : bound;
        m_lateRunArrived = true;
    }
}

bool CaptureTimeEstimator::placed() const
{
    if (!started())
        return false;
    if (m_serverTiming)
        return m_serverAnswers >= kAnswersToPlace;
    return !m_expectServerTiming || m_lastArrival - m_firstArrival >= kServerTimingWait;
}

void CaptureTimeEstimator::skipped(std::size_t frames)
{
    m_position += frames;
    ++m_discontinuities;
}

void CaptureTimeEstimator::captured(double position, TimePoint when)
{
    const double at = seconds(when);
    // For example, position 480 at 48 kHz seen at t=2.0 gives origin 1.99.
    const double origin = at - position / m_streamRate;
    if (!std::isfinite(origin))
        return;
    if (!m_serverTiming) {
        // The arrival times' estimate, if there was one, gives way.
        m_serverTiming = true;
        // Counted only if arrivals had already set an origin, since the switch may move it.
        if (m_arrival.known)
            ++m_discontinuities;
    }
    serverBound(origin, at);
}

void CaptureTimeEstimator::serverBound(double origin, double now)
{
    ++m_serverAnswers;
    m_server.take(origin, now);
    if (origin - m_server.origin <= kSkipLateness) {
        m_lateRun = false;
        return;
    }
    if (!m_lateRun) {
        m_lateRun = true;
        m_lateSince = now;
        m_lateRunArrivalOrigin = m_arrival.origin;
        m_lateRunSettled = false;
        m_lateRunArrived = false;
        return;
    }
    // The lowest bounds of the run's later half: a loss may build up over
    // its first samples.
    if (now - m_lateSince < kSkipAfter / 2)
        return;
    m_lateRunOrigin = m_lateRunSettled ? std::min(m_lateRunOrigin, origin) : origin;
    m_lateRunSettled = true;
    if (now - m_lateSince < kSkipAfter || !m_lateRunArrived)
        return;
    const double lateness = m_lateRunOrigin - m_server.origin;
    // The server's lateness counts as a loss only if arrivals in the run's later half also rose by
    // half as much; otherwise the run ends with both envelopes unchanged.
    if (m_lateRunArrival - m_lateRunArrivalOrigin >= lateness / 2) {
        m_server.origin = m_lateRunOrigin;
        m_arrival.origin = std::max(m_arrival.origin, m_lateRunArrival);
        ++m_discontinuities;
    }
    m_lateRun = false;
}

std::int64_t CaptureTimeEstimator::slotOf(std::uint64_t position) const
{
    // Rounded in two parts, so that at equal rates consecutive frames get
    // consecutive slots whatever the origin's fraction.
    const double origin = m_serverTiming ? m_server.origin : m_arrival.origin;
    const auto base = static_cast<std::int64_t>(std::llround(origin * m_recordingRate));
    const auto offset = static_cast<std::int64_t>(
        std::llround(static_cast<double>(position) * m_recordingRate / m_streamRate));
    return base + offset;
}

} // namespace corvandle::audio
