#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "analysis/kit/feature_writer.h"

// A sink that never holds up the call it serves: each run is turned into bytes on the
// calling thread and put to the next sink (the features' output, a feature_writer) there and
// then when the output takes it at once and nothing waits before it, else queued for a
// thread of its own, which puts it. A reader that takes nothing, or an output that fails,
// costs the call nothing: beyond MAX_QUEUED_BYTES a run is not queued, after a failure none
// is put, and both are counted as not written.
class queued_sink : public i_frame_sink {
public:
    static constexpr std::size_t MAX_QUEUED_BYTES = 8 << 20;

    explicit queued_sink(feature_writer& next, std::size_t max_bytes = MAX_QUEUED_BYTES);
    // After a finish that gave false, the thread is left behind, still in the next sink: the
    // process must then end without destroying that sink (std::_Exit).
    ~queued_sink() override;

    queued_sink(const queued_sink&) = delete;
    queued_sink& operator=(const queued_sink&) = delete;

    void start();
    void prepare(frame_run& run) override { next.prepare(run); }
    // Queues the run, or counts it as not written; never fails and never waits.
    bool put(const frame_run& run, std::string& why) override;

    // No more runs come: gives what is queued until `grace` to be put. True once everything
    // was put or failed and the thread has ended; false when the next sink still holds it.
    bool finish(std::chrono::milliseconds grace);

    // The next sink's sentence once a put failed; "" while none did.
    std::string failure() const;
    bool failed() const { return has_failed.load(); }
    std::uint64_t frames_put() const { return put_frames.load(); }
    // Frames not written: not queued, discarded after a failure, or still queued at finish.
    std::uint64_t frames_not_written() const;

private:
    void drain();
    // After a put of the next sink: its count, or its failure.
    void account(const frame_run& run, bool ok, const std::string& why);
    // The put on the calling thread, when nothing is queued or being put and the output takes it now.
    bool put_here(const frame_run& run);

    feature_writer& next;
    const std::size_t max_bytes;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<frame_run> queue;
    std::size_t queued_bytes = 0;
    std::uint64_t queued_frames = 0;  // in the queue and in the put under way
    std::uint64_t lost_frames = 0;
    bool closing = false;
    bool busy = false;  // the thread is putting a run
    std::string why_failed;
    std::atomic<bool> has_failed{false};
    std::atomic<std::uint64_t> put_frames{0};
    std::thread thread;
};
