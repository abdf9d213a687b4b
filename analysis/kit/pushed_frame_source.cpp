/*
 * Keeps pushed bytes in one buffer and hands out runs that point into it, with used marking where
 * the next run starts.
 */
#include "analysis/kit/pushed_frame_source.h"

#include <algorithm>

void pushed_frame_source::push(const unsigned char* bytes, std::size_t count)
{
    // The runs handed out are done with: their bytes go.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    // Erasing moves the unread bytes to the front, so the next run starts at 0 again.
    used = 0;
    pending.insert(pending.end(), bytes, bytes + count);
}

e_fill pushed_frame_source::fill(frame_run& run, std::size_t most, bool)
{
    const std::uint64_t left = pending.size() - used;
    const std::uint64_t ready = whole ? rule.whole_frames(left) : rule.frames_in(left);
    if (ready == 0) return over ? e_fill::ended : e_fill::nothing_yet;
    run.first_frame = given;
    run.frames = static_cast<std::size_t>(std::min<std::uint64_t>(ready, most));
    run.samples = pending.data() + used;
    // Only the frames handed out count as used: the bytes of an unfinished frame stay for the next
    // push.
    used += static_cast<std::size_t>(run.frames * rule.frame_bytes());
    given += run.frames;
    return e_fill::frames;
}
