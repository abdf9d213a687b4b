/*
 * Turns the call's growing byte count into runs of whole frames, with given marking where the next
 * run starts.
 */
#include "analysis/kit/call_frame_source.h"

#include <algorithm>

e_fill call_frame_source::fill(frame_run& run, std::size_t most, bool wait)
{
    bool ended = false;
    const std::uint64_t wanted = (given + 1) * rule.frame_bytes();
    const std::uint64_t bytes = wait ? call.wait_for(wanted, ended) : call.collected(ended);
    const std::uint64_t whole = rule.whole_frames(bytes);
    // The end is reported only when no whole frame is left, so frames beyond most come out on
    // later calls first.
    if (whole <= given) return ended ? e_fill::ended : e_fill::nothing_yet;
    run.first_frame = given;
    run.frames = static_cast<std::size_t>(std::min<std::uint64_t>(whole - given, most));
    run.samples = call.audio() + given * rule.frame_bytes();
    given += run.frames;
    return e_fill::frames;
}
