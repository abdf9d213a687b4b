#pragma once

#include <memory>
#include <string>

#include "analysis/kit/file_frame_source.h"
#include "analysis/kit/i_frame_source.h"

class audio_input;

// The frame source of an opened input: a file's frames read at their offsets, a pipe's
// frames as its bytes arrive. `stop` ends a file's reading between two runs (a pipe's
// reading ends with its bytes).
class input_frames {
public:
    static std::unique_ptr<i_frame_source> of(audio_input& in, unsigned int frame_ms,
                                              file_frame_source::interruption_check stop = nullptr);
    // Before anything is read: false with why when an input of known length holds no frame.
    static bool hold_a_frame(const audio_input& in, unsigned int frame_ms, std::string& why);
};
