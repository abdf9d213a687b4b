/*
 * Hands out a file's frames as runs that several threads may fill at once. Each fill claims its
 * place under the lock and reads outside it, so that slow reads overlap. The end, an interruption
 * or a short read sets over, after which no claim succeeds. finish reads the flags without the
 * lock, so it belongs after the last fill has returned.
 */
#include "analysis/kit/file_frame_source.h"

#include <algorithm>

#include "analysis/kit/audio_input.h"

file_frame_source::file_frame_source(audio_input& in, unsigned int frame_ms, interruption_check stop)
    : in(in), rule(frame_ms), total(rule.frames_in(in.sample_bytes())), stop(stop)
{
}

std::string file_frame_source::shown() const { return in.shown(); }

bool file_frame_source::claim(frame_run& run, std::size_t most)
{
    std::lock_guard<std::mutex> hold(lock);
    if (over) return false;
    if (stop != nullptr && stop()) {
        interrupted = true;
        over = true;
        return false;
    }
    if (next_frame >= total) {
        over = true;
        return false;
    }
    run.first_frame = next_frame;
    // The last run takes what is left: 250 frames at most 100 a run go out as 100, 100 and 50.
    run.frames = static_cast<std::size_t>(std::min<std::uint64_t>(most, total - next_frame));
    next_frame += run.frames;
    return true;
}

e_fill file_frame_source::fill(frame_run& run, std::size_t most, bool)
{
    if (!claim(run, most)) return e_fill::ended;
    // With the one byte after its frames, which the frame rule says is there.
    const std::size_t bytes = static_cast<std::size_t>(run.frames * rule.frame_bytes() + 1);
    // Sized for a full run even when fewer frames were claimed.
    run.buffer.resize(static_cast<std::size_t>(most * rule.frame_bytes() + 1));
    run.samples = run.buffer.data();
    if (in.read_at(run.first_frame * rule.frame_bytes(), run.buffer.data(), bytes) == bytes) return e_fill::frames;
    std::lock_guard<std::mutex> hold(lock);
    cut_short = true;
    over = true;
    return e_fill::ended;
}

bool file_frame_source::finish(std::string& why)
{
    if (interrupted) {
        why = "interrupted while analysing " + in.shown();
        return false;
    }
    if (cut_short) {
        // The input's own reason comes first; only when it has none is the file said to have
        // become shorter.
        if (in.finish(why)) why = in.shown() + " became shorter while it was read";
        return false;
    }
    return in.finish(why);
}
