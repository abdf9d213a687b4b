#pragma once

#include <cstdint>
#include <string>

#include "analysis/kit/frame_rule.h"
#include "analysis/kit/i_call_audio.h"
#include "analysis/kit/i_frame_source.h"

// The frames of a call as its collector fills its buffer: every whole frame as soon as its
// bytes are in (the call goes on, so no byte after it is awaited), and at the end the last
// whole frame too. The runs point into the collector's buffer: nothing is copied.
class call_frame_source : public i_frame_source {
public:
    call_frame_source(i_call_audio& call, unsigned int frame_ms) : call(call), rule(frame_ms) {}

    std::string shown() const override { return "the call"; }
    e_fill fill(frame_run& run, std::size_t most, bool wait) override;
    bool finish(std::string&) override { return true; }
    // The bytes of the frames handed out so far, which the call's buffer need not keep once
    // they are analysed.
    std::uint64_t bytes_given() const { return given * rule.frame_bytes(); }
    std::uint64_t frame_bytes() const { return rule.frame_bytes(); }

private:
    i_call_audio& call;
    const frame_rule rule;
    std::uint64_t given = 0;  // frames handed out
};
