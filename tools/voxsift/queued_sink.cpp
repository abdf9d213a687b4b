#include "tools/voxsift/queued_sink.h"

namespace {

std::size_t bytes_of(const frame_run& run) { return run.bytes.size() + run.values.size() * sizeof(double); }

}  // namespace

queued_sink::queued_sink(feature_writer& next, std::size_t max_bytes) : next(next), max_bytes(max_bytes) {}

queued_sink::~queued_sink()
{
    if (!thread.joinable()) return;
    finish(std::chrono::milliseconds(0));
}

void queued_sink::start() { thread = std::thread([this] { drain(); }); }

bool queued_sink::put_here(const frame_run& run)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (has_failed || closing || busy || !queue.empty() || !next.takes_at_once(run)) return false;
        busy = true;
        queued_frames += run.frames;
    }
    // The thread waits meanwhile: busy keeps it from the next sink.
    std::string why;
    const bool ok = next.put(run, why);
    std::lock_guard<std::mutex> guard(lock);
    busy = false;
    account(run, ok, why);
    changed.notify_all();
    return true;
}

bool queued_sink::put(const frame_run& run, std::string&)
{
    // Without a thread in between, when the output takes the run now: the line is out sooner.
    if (put_here(run)) return true;
    std::lock_guard<std::mutex> guard(lock);
    if (has_failed || closing || queued_bytes + bytes_of(run) > max_bytes) {
        lost_frames += run.frames;
        return true;
    }
    queue.emplace_back();
    frame_run& copy = queue.back();
    copy.first_frame = run.first_frame;
    copy.frames = run.frames;
    copy.values = run.values;
    copy.bytes = run.bytes;
    queued_bytes += bytes_of(copy);
    queued_frames += copy.frames;
    changed.notify_all();
    return true;
}

void queued_sink::drain()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        changed.wait(guard, [this] { return (!queue.empty() && !busy) || (closing && !busy); });
        if (queue.empty()) break;
        frame_run run = std::move(queue.front());
        queue.pop_front();
        queued_bytes -= bytes_of(run);
        busy = true;
        guard.unlock();
        std::string why;
        const bool ok = next.put(run, why);
        guard.lock();
        busy = false;
        account(run, ok, why);
        changed.notify_all();
    }
}

void queued_sink::account(const frame_run& run, bool ok, const std::string& why)
{
    queued_frames -= run.frames;
    if (ok) {
        put_frames += run.frames;
        return;
    }
    lost_frames += run.frames;
    why_failed = why;
    has_failed = true;
    // Nothing more is put: what is queued counts as not written.
    for (const frame_run& left : queue) lost_frames += left.frames;
    queued_frames = 0;
    queue.clear();
    queued_bytes = 0;
}

bool queued_sink::finish(std::chrono::milliseconds grace)
{
    std::unique_lock<std::mutex> guard(lock);
    closing = true;
    changed.notify_all();
    const bool done = changed.wait_for(guard, grace, [this] { return queue.empty() && !busy; });
    guard.unlock();
    if (!thread.joinable()) return done;
    if (done) {
        thread.join();
        return true;
    }
    thread.detach();
    return false;
}

std::string queued_sink::failure() const
{
    std::lock_guard<std::mutex> guard(lock);
    return why_failed;
}

std::uint64_t queued_sink::frames_not_written() const
{
    std::lock_guard<std::mutex> guard(lock);
    return lost_frames + queued_frames;
}
