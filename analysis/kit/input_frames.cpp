#include "analysis/kit/input_frames.h"

#include "analysis/kit/audio_input.h"
#include "analysis/kit/file_frame_source.h"
#include "analysis/kit/frame_rule.h"
#include "analysis/kit/pipe_frame_source.h"

std::unique_ptr<i_frame_source> input_frames::of(audio_input& in, unsigned int frame_ms,
                                                 file_frame_source::interruption_check stop)
{
    if (in.sample_bytes_known()) return std::make_unique<file_frame_source>(in, frame_ms, stop);
    return std::make_unique<pipe_frame_source>(in, frame_ms);
}

bool input_frames::hold_a_frame(const audio_input& in, unsigned int frame_ms, std::string& why)
{
    const frame_rule rule(frame_ms);
    if (!in.sample_bytes_known() || rule.frames_in(in.sample_bytes()) != 0) return true;
    why = rule.too_short(in.shown(), in.sample_bytes());
    return false;
}
