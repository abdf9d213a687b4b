#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/kit/frame_rule.h"
#include "analysis/kit/i_frame_source.h"

// Bytes handed over by their owner as they arrive (the reads of a Python stream): the
// frames that have a byte after them go on, as analyze_mem_to_mem counts them, or, for a
// live source, every whole frame; the rest waits for the next bytes. For pump: a run points
// into the bytes kept here until the next push.
class pushed_frame_source : public i_frame_source {
public:
    pushed_frame_source(unsigned int frame_ms, bool whole_frames) : rule(frame_ms), whole(whole_frames) {}

    // Keeps the bytes; throws std::bad_alloc.
    void push(const unsigned char* bytes, std::size_t count);
    // No more bytes will come.
    void end() { over = true; }

    std::string shown() const override { return "the stream"; }
    e_fill fill(frame_run& run, std::size_t most, bool wait) override;
    bool finish(std::string&) override { return true; }

private:
    const frame_rule rule;
    const bool whole;
    bool over = false;
    std::vector<unsigned char> pending;
    std::size_t used = 0;        // bytes of pending already handed out
    std::uint64_t given = 0;     // frames handed out
};
