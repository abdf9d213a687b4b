/*
 * Hands frames from one thread to another under a single lock. put appends a port to one deque and
 * its row of values to the other, and take removes both from the front, so the deques stay in step
 * with features values for each port.
 */
#include "analysis/kit/frame_queue.h"

#include <algorithm>

void frame_queue::put(std::uint16_t port, const frame_run& run)
{
    std::lock_guard<std::mutex> guard(lock);
    for (std::size_t f = 0; f < run.frames; ++f) {
        if (ports.size() >= MAX_FRAMES) {
            ++lost;
            continue;
        }
        ports.push_back(port);
        const double* row = run.values.data() + f * features;
        values.insert(values.end(), row, row + features);
    }
    changed.notify_all();
}

void frame_queue::close()
{
    std::lock_guard<std::mutex> guard(lock);
    closed = true;
    changed.notify_all();
}

int frame_queue::take(double* out, std::uint16_t& port, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(lock);
    if (!changed.wait_for(guard, timeout, [this] { return !ports.empty() || closed; })) return 0;
    // The wait succeeded without a frame, so closed must be set; frames queued before close are
    // handed out first.
    if (ports.empty()) return -1;
    port = ports.front();
    ports.pop_front();
    std::copy(values.begin(), values.begin() + features, out);
    values.erase(values.begin(), values.begin() + features);
    return 1;
}

std::uint64_t frame_queue::dropped() const
{
    std::lock_guard<std::mutex> guard(lock);
    return lost;
}
