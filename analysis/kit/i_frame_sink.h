#pragma once

#include <string>

#include "analysis/kit/frame_run.h"

// Where analysed frames go, run by run: to a file, or into memory.
class i_frame_sink {
public:
    virtual ~i_frame_sink() = default;
    // On the thread that analysed the run, beside other runs: turns its values into bytes.
    virtual void prepare(frame_run& run) = 0;
    // One run at a time, in the order of the input; false with one sentence in why.
    virtual bool put(const frame_run& run, std::string& why) = 0;
};
