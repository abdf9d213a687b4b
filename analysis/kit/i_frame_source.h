#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "analysis/kit/frame_run.h"

// What a source's fill gave: frames, nothing for now (a live source asked not to wait), or
// nothing any more.
enum class e_fill { frames, nothing_yet, ended };

// Where the frames of a pipeline come from: a file read at offsets, a pipe with its carry,
// the buffer a call's collector fills, bytes pushed by their owner. A source decides which
// frames count (a frame with a byte after it, or every whole frame of a live source) and
// hands them out in input order.
class i_frame_source {
public:
    static constexpr std::uint64_t UNKNOWN_FRAMES = ~std::uint64_t{0};

    virtual ~i_frame_source() = default;

    // The input as messages name it ("standard input", "'x.wav'").
    virtual std::string shown() const = 0;
    // The frames it gives in all when that is known before they are read (a file).
    virtual std::uint64_t frames_known() const { return UNKNOWN_FRAMES; }
    // Whether fill may run on several threads at once.
    virtual bool parallel() const { return false; }
    // Gives `run` the next frames, at least one and at most `most`, with first_frame, frames
    // and samples set. With `wait` it waits for them; without, it gives only what it has.
    // ended once it has none left, at its end or after a failure that finish tells.
    virtual e_fill fill(frame_run& run, std::size_t most, bool wait) = 0;
    // Once fill gave ended: false with one sentence when the input failed or held no frame.
    virtual bool finish(std::string& why) = 0;
};
