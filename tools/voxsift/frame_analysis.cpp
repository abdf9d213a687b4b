#include "tools/voxsift/frame_analysis.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "tools/voxsift/audio_input.h"
#include "analysis/kit/processors.h"
#include "tools/voxsift/terminal.h"

namespace {

// Below this many frames a thread of its own is not worth starting.
constexpr std::uint64_t FRAMES_PER_JOB = 1024;
// What one run takes of the input and gives of features, at most: about 110 analyses for
// an hour of 20 ms frames, and under a megabyte of buffers per run.
constexpr std::size_t RUN_SAMPLE_BYTES = 1 << 19;
constexpr std::size_t RUN_VALUES = 1 << 16;
// Runs in use per thread: a run that takes longer (its thread was preempted) holds up
// the writing of those after it, which then wait in their runs rather than their threads.
// Up to a total that keeps the memory of many threads in bounds, but never fewer than
// two more than the threads, so that none waits while a run is written.
constexpr unsigned int RUNS_PER_JOB = 4;
constexpr unsigned int MOST_RUNS = 32;

}  // namespace

std::uint64_t frame_analysis::frames_in(std::uint64_t bytes) const
{
    // voxsift_frame_count's rule over a length that may exceed 32 bits.
    const std::uint64_t frame_bytes = voxsift_frame_bytes(frame_ms);
    return bytes > frame_bytes ? (bytes - 1) / frame_bytes : 0;
}

unsigned int frame_analysis::default_jobs(std::uint64_t frames, bool known)
{
    const unsigned int usable = processors::usable();
    if (!known) return usable;
    return static_cast<unsigned int>(std::min<std::uint64_t>(usable, std::max<std::uint64_t>(1, frames / FRAMES_PER_JOB)));
}

bool frame_analysis::holds_a_frame(const audio_input& in, std::string& why) const
{
    if (!in.sample_bytes_known() || frames_in(in.sample_bytes()) != 0) return true;
    why = in.shown() + " holds " + std::to_string(in.sample_bytes()) + " bytes, too short for one " + std::to_string(frame_ms) +
          " ms frame (more than " + std::to_string(voxsift_frame_bytes(frame_ms)) + " bytes are needed)";
    return false;
}

bool frame_analysis::run(audio_input& in, i_frame_sink& sink, unsigned int jobs, std::string& why)
{
    done = 0;
    if (!holds_a_frame(in, why)) return false;
    const std::size_t frame_bytes = voxsift_frame_bytes(frame_ms);
    std::size_t run_frames = std::max<std::size_t>(1, std::min(RUN_SAMPLE_BYTES / frame_bytes, RUN_VALUES / features));
    const bool known = in.sample_bytes_known();
    const std::uint64_t total = known ? frames_in(in.sample_bytes()) : 0;
    if (jobs == 0) jobs = default_jobs(total, known);
    // Every thread gets a run of a short input, and no thread is started for nothing.
    if (known) run_frames = static_cast<std::size_t>(std::min<std::uint64_t>(run_frames, (total + jobs - 1) / jobs));
    run_frames = std::max<std::size_t>(run_frames, 1);
    if (known) jobs = static_cast<unsigned int>(std::min<std::uint64_t>(jobs, (total + run_frames - 1) / run_frames));
    jobs = std::max(jobs, 1u);
    const std::size_t run_bytes = run_frames * frame_bytes + 1;

    // The runs in use: each being read and analysed, waiting for its turn, or being written.
    std::vector<frame_run> runs(std::max(jobs + 2, std::min(RUNS_PER_JOB * jobs + 2, MOST_RUNS)));
    std::mutex lock;  // guards everything below up to the reading
    std::condition_variable run_free, run_ready;
    std::vector<frame_run*> free_runs, ready_runs;
    for (frame_run& r : runs) free_runs.push_back(&r);
    std::uint64_t next_to_put = 0;
    unsigned int working = 0;  // analysing threads not yet ended
    bool failed = false, out_of_memory = false, interrupted = false;
    std::string sink_why;

    // Reading. A file's runs lie at known places: each thread reads its own at once. A pipe
    // is read by one thread at a time, and the bytes after a run's last frame begin the
    // next run: they move over in `carry`.
    std::mutex reading;
    std::vector<unsigned char> carry;
    std::uint64_t next_index = 0, next_frame = 0;
    std::atomic<bool> ended{false};
    bool cut_short = false;  // a file that held less than it did when it was opened

    auto fail = [&](bool memory) {
        std::lock_guard<std::mutex> hold(lock);
        failed = true;
        out_of_memory = out_of_memory || memory;
        run_free.notify_all();
        run_ready.notify_all();
    };
    auto take_file_run = [&](frame_run& run) {
        {
            std::lock_guard<std::mutex> hold(reading);
            if (ended) return false;
            // A caught Ctrl-C stops a file's analysis between two runs.
            if (terminal::interrupted()) {
                interrupted = true;
                ended = true;
                return false;
            }
            if (next_frame >= total) {
                ended = true;
                return false;
            }
            run.index = next_index++;
            run.first_frame = next_frame;
            run.frames = static_cast<std::size_t>(std::min<std::uint64_t>(run_frames, total - next_frame));
            next_frame += run.frames;
        }
        // With the one byte after its frames, which the frame rule says is there.
        const std::size_t bytes = run.frames * frame_bytes + 1;
        run.samples.resize(run_bytes);
        if (in.read_at(run.first_frame * frame_bytes, run.samples.data(), bytes) == bytes) return true;
        std::lock_guard<std::mutex> hold(reading);
        cut_short = true;
        ended = true;
        return false;
    };
    auto take_pipe_run = [&](frame_run& run) {
        std::lock_guard<std::mutex> hold(reading);
        if (ended) return false;
        run.samples.resize(run_bytes);
        std::size_t have = carry.size();
        if (have != 0) std::memcpy(run.samples.data(), carry.data(), have);
        while (have < run_bytes) {
            const std::size_t got = in.read(run.samples.data() + have, run_bytes - have);
            if (got == 0) {
                ended = true;
                break;
            }
            have += got;
            // Whatever frames have arrived go on at once.
            if (have > frame_bytes) break;
        }
        run.frames = have > frame_bytes ? (have - 1) / frame_bytes : 0;
        const std::size_t used = run.frames * frame_bytes;
        carry.assign(run.samples.begin() + static_cast<std::ptrdiff_t>(used),
                     run.samples.begin() + static_cast<std::ptrdiff_t>(have));
        if (run.frames == 0) {
            ended = true;
            return false;
        }
        run.index = next_index++;
        run.first_frame = next_frame;
        next_frame += run.frames;
        return true;
    };
    // False once the input holds no further frame.
    auto take_run = [&](frame_run& run) { return known ? take_file_run(run) : take_pipe_run(run); };
    // Takes a free run, fills it from the input and analyses it; false when there is no
    // more to do. With `wait`, it waits for a run to come free.
    auto analyse_next = [&](bool wait) {
        frame_run* run = nullptr;
        {
            std::unique_lock<std::mutex> hold(lock);
            if (wait) run_free.wait(hold, [&] { return failed || ended || !free_runs.empty(); });
            if (failed || ended || free_runs.empty()) return false;
            run = free_runs.back();
            free_runs.pop_back();
        }
        if (!take_run(*run)) {
            std::lock_guard<std::mutex> hold(lock);
            free_runs.push_back(run);
            run_free.notify_all();
            run_ready.notify_all();
            return false;
        }
        run->values.resize(run->frames * features);
        unsigned int count = 0;
        // Analysed with the one byte after its frames: the frame rule takes exactly these.
        if (analyze_mem_to_mem(run->samples.data(), static_cast<unsigned int>(run->frames * frame_bytes + 1), features,
                               frame_ms, run->values.data(), &count) != 1) {
            // The arguments are checked: only memory for the analysis can be missing.
            fail(true);
            return false;
        }
        sink.prepare(*run);
        std::lock_guard<std::mutex> hold(lock);
        ready_runs.push_back(run);
        run_ready.notify_all();
        return true;
    };
    // Writes the runs whose turn has come, in order; with `wait`, until the analysis has
    // ended. False once the work failed.
    auto write_ready = [&](bool wait) {
        for (;;) {
            frame_run* run = nullptr;
            {
                std::unique_lock<std::mutex> hold(lock);
                const auto next = [&] {
                    return std::find_if(ready_runs.begin(), ready_runs.end(),
                                        [&](const frame_run* r) { return r->index == next_to_put; });
                };
                if (wait) run_ready.wait(hold, [&] { return failed || next() != ready_runs.end() || working == 0; });
                if (failed) return false;
                const auto found = next();
                if (found == ready_runs.end()) return true;
                run = *found;
                ready_runs.erase(found);
            }
            std::string refused;
            if (!sink.put(*run, refused)) {
                {
                    std::lock_guard<std::mutex> hold(lock);
                    sink_why = refused;
                }
                fail(false);
                return false;
            }
            std::lock_guard<std::mutex> hold(lock);
            ++next_to_put;
            done += run->frames;
            free_runs.push_back(run);
            run_free.notify_all();
        }
    };
    auto analyse_all = [&] {
        try {
            while (analyse_next(true)) {
            }
        } catch (const std::bad_alloc&) {
            fail(true);
        }
        std::lock_guard<std::mutex> hold(lock);
        --working;
        run_ready.notify_all();
    };

    // The threads analyse while this one writes, so that writing overlaps the analysis.
    std::vector<std::thread> threads;
    for (unsigned int k = 0; k < jobs; ++k) {
        {
            std::lock_guard<std::mutex> hold(lock);
            ++working;
        }
        // Fewer threads to be had (no thread, or no memory for one): those started do the work.
        bool started = false;
        try {
            threads.emplace_back(analyse_all);
            started = true;
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        if (!started) {
            std::lock_guard<std::mutex> hold(lock);
            --working;
            break;
        }
    }
    try {
        if (threads.empty()) {
            // Not one thread: this one analyses and writes in turn.
            while (analyse_next(false) && write_ready(false)) {
            }
            write_ready(false);
        } else {
            write_ready(true);
        }
    } catch (const std::bad_alloc&) {
        fail(true);
    }
    for (std::thread& t : threads) t.join();

    if (out_of_memory) {
        why = "out of memory while analysing " + in.shown();
        return false;
    }
    if (interrupted) {
        why = "interrupted while analysing " + in.shown();
        return false;
    }
    if (cut_short) {
        if (in.finish(why)) why = in.shown() + " became shorter while it was read";
        return false;
    }
    if (failed) {
        why = sink_why;
        return false;
    }
    if (!in.finish(why)) return false;
    if (done == 0) {
        why = in.shown() + " holds " + std::to_string(carry.size()) + " bytes, too short for one " +
              std::to_string(frame_ms) + " ms frame (more than " + std::to_string(frame_bytes) + " bytes are needed)";
        return false;
    }
    return true;
}
