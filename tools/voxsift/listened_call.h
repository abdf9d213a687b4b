#pragma once

#include <chrono>
#include <cstdint>

#include "analysis/kit/i_call_audio.h"

class call_collector;
class level_meter;

// The call of listen as a call source sees it: the collector's buffer, the wait for more of
// it, and the end of the call (its seconds, a full buffer, Ctrl-C), at which it stops the
// collector. On a terminal it keeps the live line (seconds, packets, lost packets, the
// level of the last frame) ten times a second meanwhile.
class listened_call : public i_call_audio {
public:
    // The call must have started; `meter` tells the level of the last frame written.
    listened_call(call_collector& call, const level_meter& meter, bool live_line);

    const unsigned char* audio() const override;
    // Looks at the collected count every millisecond: the one wait of the listening.
    std::uint64_t wait_for(std::uint64_t bytes, bool& ended) override;
    std::uint64_t collected(bool& ended) override;

    // Ends the call now, unless it has ended, and gives why it ended: the end of the
    // features (they could not be written) says more than the end of the call before it.
    void end(const char* why);
    // The live line once more, and the line feed that ends it.
    void close_live_line();

    // Why the call ended ("time is up", "the buffer is full", "interrupted", or end's why).
    const char* reason() const { return why_ended; }
    double seconds() const { return elapsed; }
    // The bytes collected in all, once the call has ended.
    std::uint32_t total_bytes() const { return final_bytes; }

private:
    // The collected count, read only when a packet came since the last look or the one
    // before: a packet is counted as received just before its audio is collected.
    std::uint32_t look();
    void show_status();

    call_collector& call;
    const level_meter& meter;
    const bool live;
    const std::chrono::steady_clock::time_point start;
    double elapsed = 0, next_status = 0;
    std::uint64_t seen_packets = 0;
    bool look_again = true;
    std::uint32_t bytes = 0;
    bool over = false;
    std::uint32_t final_bytes = 0;
    const char* why_ended = "time is up";
};
