#pragma once

// When a stream's samples were captured.
//
// A stream's frames follow each other at its rate: counting them gives their
// spacing exactly. What is unknown is when frame 0 was captured (the origin),
// and whether frames went missing on the way. Two kinds of evidence bound the
// origin from above:
// - the server's own timing (captured()): the sound server tells, from its
//   own clock and counters, when a frame of the stream was captured
//   (PulseAudio: the timing info of the stream). A sample of it lies at the
//   origin or a little after it (a reply that took a while to be made),
//   never before it;
// - arrival times (arrived()): no frame arrives before it was captured, so
//   origin <= arrival - (frames up to the block's end) / rate.
// Of each kind the lowest bound seen is kept; it may drift up at
// kMaxDriftRate, so a stream whose clock runs slightly slow against the
// steady clock is followed. Once the server's timing has been heard, its
// bound is the estimate: it stays where it is when delivery gets later (a
// busy machine holding the stream's thread back, a server that raised the
// stream's latency), whereas every arrival then looks late.
//
// A discontinuity is a place where the frames that follow were not captured
// right after the ones before: a hole the server reports (skipped()), or
// frames the server lost without a word (PipeWire drops whole graph cycles
// from a stream when it falls behind, not always as many from one stream as
// from another). Frames lost without a word make both kinds of bound late:
// when every sample of the server's timing lies later than the estimate by
// more than kSkipLateness for kSkipAfter, and the arrivals of the run's later
// half came later by at least half as much, the estimate moves to the
// lowest sample of that later half. Either alone is no loss: arrivals alone
// get later when the latency rises, and a server's timing alone sometimes
// lags for a while (PulseAudio's, by a few milliseconds). Each discontinuity
// is counted (discontinuities()), so the mixer can tell a step of the stream
// from the estimate's small moves, which it follows without a step.
//
// Times are the steady clock's; a slot is a sample position at the
// recording's rate counted from the steady clock's epoch, the same for every
// stream of the process, so two streams' slots can be compared directly.
//
// Threading: used by the one thread that delivers its stream. Never
// allocates, never waits.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace corvandle::audio {

class CaptureTimeEstimator {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // How fast a stream's clock may run slow against the steady clock
    // (sound cards stay within a few hundred parts per million).
    static constexpr double kMaxDriftRate = 0.0005;
    // A server's timing scatters by a fraction of a millisecond above the
    // origin; a graph cycle lost is 256 frames or more (5 ms at 48 kHz).
    static constexpr double kSkipLateness = 0.0025; // seconds
    static constexpr double kSkipAfter = 0.5;       // seconds
    // How long a stream that expects the server's timing waits for its first
    // answer before its arrival times place it, and how many answers place it
    // (one may be late: a reply that took a while to be made).
    static constexpr double kServerTimingWait = 0.5; // seconds
    static constexpr int kAnswersToPlace = 3;

    // `streamRate`: the stream's frames per second; `recordingRate`: the
    // slots' samples per second; `expectServerTiming`: placed() waits for
    // the server's first answer.
    CaptureTimeEstimator(double streamRate, double recordingRate, bool expectServerTiming = false);

    // `frames` frames arrived at `arrival`, right after every frame counted so far.
    void arrived(std::size_t frames, TimePoint arrival);
    // `frames` frames were captured but lost on the way (the server reported
    // a hole): they count for the position, and the frames after them start
    // a new stretch of the stream.
    void skipped(std::size_t frames);
    // The server's timing: the stream's frame `position` (in this
    // estimator's count; fractional, and possibly one still to come) was or
    // will be captured at `when`.
    void captured(double position, TimePoint when);

    // Frames counted so far: the position of the next frame.
    std::uint64_t position() const { return m_position; }
    // Whether the origin is known, so that slotOf() means something.
    bool started() const { return m_serverTiming ? m_server.known : m_arrival.known; }
    // Whether the stream's blocks are to be placed: once the origin is known,
    // and with the server's timing, once it has answered kAnswersToPlace
    // times; a stream that expects it and has heard none is placed by its
    // arrival times once kServerTimingWait has passed since its first block.
    // The blocks before are left out: their place is not known yet.
    bool placed() const;
    // Holes and losses found so far, and the change from the arrival times'
    // estimate to the server's timing.
    std::uint32_t discontinuities() const { return m_discontinuities; }
    // The slot in which the stream's frame `position` was captured.
    std::int64_t slotOf(std::uint64_t position) const;

private:
    // A lowest bound of the origin that may drift up at kMaxDriftRate.
    struct Envelope {
        bool known = false;
        double origin = 0.0;   // seconds on the steady clock
        double lastSeen = 0.0; // seconds on the steady clock
        // Takes a bound seen at `now`.
        void take(double bound, double now);
    };
    void serverBound(double origin, double now);

    double m_streamRate;
    double m_recordingRate;
    bool m_expectServerTiming;
    double m_firstArrival = -1.0; // seconds on the steady clock
    double m_lastArrival = 0.0;
    std::uint64_t m_position = 0;
    bool m_serverTiming = false;
    int m_serverAnswers = 0;
    std::uint32_t m_discontinuities = 0;
    Envelope m_server;  // the server's timing
    Envelope m_arrival; // arrival times
    // A run of the server's timing: every sample since m_lateSince was more
    // than kSkipLateness late. From half of kSkipAfter on, the lowest server
    // sample and the lowest arrival bound of the run are kept, and the
    // arrival envelope as it stood when the run began.
    bool m_lateRun = false;
    double m_lateSince = 0.0;
    double m_lateRunArrivalOrigin = 0.0;
    bool m_lateRunSettled = false;
    double m_lateRunOrigin = 0.0;
    bool m_lateRunArrived = false;
    double m_lateRunArrival = 0.0;
};

} // namespace corvandle::audio
