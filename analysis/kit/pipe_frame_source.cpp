/*
 * Cuts a byte stream of unknown length into runs of whole frames, handing them on as they arrive
 * and carrying the bytes left over from one fill to the next.
 */
#include "analysis/kit/pipe_frame_source.h"

#include <cstring>

#include "analysis/kit/audio_input.h"

std::string pipe_frame_source::shown() const { return in.shown(); }

std::size_t pipe_frame_source::read_some(frame_run& run, std::size_t capacity)
{
    // The carried bytes go first, so capacity must be at least carry.size().
    run.buffer.resize(capacity);
    std::size_t have = carry.size();
    if (have != 0) std::memcpy(run.buffer.data(), carry.data(), have);
    while (have < capacity) {
        const std::size_t got = in.read(run.buffer.data() + have, capacity - have);
        if (got == 0) {
            over = true;
            break;
        }
        have += got;
        // Whatever frames have arrived go on at once.
        if (have > rule.frame_bytes()) break;
    }
    return have;
}

e_fill pipe_frame_source::fill(frame_run& run, std::size_t most, bool)
{
    if (over) return e_fill::ended;
    const std::size_t have = read_some(run, static_cast<std::size_t>(most * rule.frame_bytes() + 1));
    run.frames = static_cast<std::size_t>(rule.frames_in(have));
    const std::size_t used = static_cast<std::size_t>(run.frames * rule.frame_bytes());
    // Copied out, because the buffer belongs to the caller's run and the next fill may get another
    // one.
    carry.assign(run.buffer.begin() + static_cast<std::ptrdiff_t>(used),
                 run.buffer.begin() + static_cast<std::ptrdiff_t>(have));
    if (run.frames == 0) {
        over = true;
        return e_fill::ended;
    }
    run.first_frame = given;
    // Points into run.buffer, so it holds only until that buffer is resized.
    run.samples = run.buffer.data();
    given += run.frames;
    return e_fill::frames;
}

bool pipe_frame_source::finish(std::string& why)
{
    // A failure of the input itself is reported before a too short one. With no frame given, carry
    // holds all the bytes read.
    if (!in.finish(why)) return false;
    if (given != 0) return true;
    why = rule.too_short(in.shown(), carry.size());
    return false;
}
