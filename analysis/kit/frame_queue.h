#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/kit/i_frame_sink.h"

// The frames of live calls waiting for a consumer on another thread (a binding), each with
// its call's port: the serving thread puts, the consumer takes. A consumer that does not
// keep up costs the calls nothing: beyond MAX_FRAMES a frame is not kept, only counted.
class frame_queue {
public:
    static constexpr std::size_t MAX_FRAMES = 1 << 16;

    explicit frame_queue(unsigned int features) : features(features) {}

    // One call's sink into the queue.
    class port_sink : public i_frame_sink {
    public:
        port_sink(frame_queue& queue, std::uint16_t port) : queue(queue), port(port) {}
        void prepare(frame_run&) override {}
        bool put(const frame_run& run, std::string&) override
        {
            queue.put(port, run);
            return true;
        }

    private:
        frame_queue& queue;
        const std::uint16_t port;
    };

    void put(std::uint16_t port, const frame_run& run);
    // No more frames come.
    void close();
    // The oldest frame into out (features values) and its port: 1; 0 when none came within
    // `timeout`; -1 once closed and empty.
    int take(double* out, std::uint16_t& port, std::chrono::milliseconds timeout);
    std::uint64_t dropped() const;

private:
    const unsigned int features;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<std::uint16_t> ports;
    std::deque<double> values;  // features per frame, in the order of ports
    bool closed = false;
    std::uint64_t lost = 0;
};
