#pragma once

// When a stream's samples were captured, judged from when its blocks arrive.
//
// A sound server hands a stream its audio some time after capturing it, and
// that time varies: a busy machine can hold a stream's thread back for a
// hundred milliseconds or more, after which the audio arrives in a burst.
// Counting the stream's frames gives their spacing exactly; what is unknown
// is when frame 0 was captured (the origin). No frame arrives before it was
// captured, so every block bounds the origin from above:
//     origin <= arrival - (frames up to the block's end) / rate,
// and the lowest such bound seen is the estimate. A late block only gives a
// higher bound and leaves the estimate alone, so late audio keeps its own
// time. The estimate may drift up at kMaxDriftRate, so a stream whose clock
// runs slightly slow against the steady clock is followed; and when every
// block arrives more than kResyncLateness behind the estimate for
// kResyncAfter, the stream has skipped ahead (frames were captured that
// never arrived) and the estimate moves to the new place: the lowest bound
// of the run's later half, since a skip may build up over the run's first
// blocks.
//
// A held-back thread never looks like a skip: it catches up in a burst whose
// last block arrives on time. A skip leaves no block on time again: when
// PipeWire's graph falls behind it drops whole cycles (tens of
// milliseconds) from its streams, not always as many from one as from
// another, and a skip left standing would keep two streams that far apart
// for the rest of the recording. kResyncLateness lies above the lateness a
// block may have without any skip (it waits for the graph cycle that
// completes it: up to one of the system audio's 10 ms blocks) and below a
// cycle of a desktop's graph (1024 frames at 48 kHz); a smaller skip is
// left to the drift, which follows it within half a minute.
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
    static constexpr double kResyncLateness = 0.012; // seconds
    static constexpr double kResyncAfter = 0.5;      // seconds

    // `streamRate`: the stream's frames per second; `recordingRate`: the
    // slots' samples per second.
    CaptureTimeEstimator(double streamRate, double recordingRate);

    // `frames` frames arrived at `arrival`, right after every frame counted so far.
    void arrived(std::size_t frames, TimePoint arrival);
    // `frames` frames were captured but lost on the way (the server reported
    // a hole): they count for the position, not for the timing.
    void skipped(std::size_t frames);

    // Frames counted so far: the position of the next frame.
    std::uint64_t position() const { return m_position; }
    // Whether a block has arrived, so that slotOf() means something.
    bool started() const { return m_started; }
    // The slot in which the stream's frame `position` was captured.
    std::int64_t slotOf(std::uint64_t position) const;

private:
    double m_streamRate;
    double m_recordingRate;
    std::uint64_t m_position = 0;
    bool m_started = false;
    double m_origin = 0.0;      // seconds on the steady clock: when frame 0 was captured
    double m_lastArrival = 0.0; // seconds on the steady clock
    bool m_lateRun = false;     // every block since m_lateSince was more than kResyncLateness late
    double m_lateSince = 0.0;
    bool m_lateRunSettled = false; // the run has lasted half of kResyncAfter
    double m_lateRunOrigin = 0.0;  // the lowest bound seen since then
};

} // namespace corvandle::audio
