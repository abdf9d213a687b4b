#pragma once

#include <cstdint>

#include "server/net/socket_address.h"

// The one RTP source a stream takes, as a receiver validates its sources: the first it hears
// (address, port and SSRC) and no other, so a single forged packet cannot pose as the call.
// A sender that restarts comes back from the same address with a new SSRC (and often a new
// port); it is taken once it has sent RESTART_RUN packets in sequence with no packet of the
// current source between them.
//
// What it takes is numbered on from the last packet taken before: a change of sender leaves
// no jump in the numbers behind it, which a collector would take for lost packets. The first
// source's numbers pass unchanged. Internal to the engine; one thread at a time.
class rtp_source_filter {
public:
    static constexpr std::uint32_t RESTART_RUN = 3;

    rtp_source_filter();
    virtual ~rtp_source_filter();

    // True when the packet is taken; sequence then holds its number as the stream passes it on.
    bool take(const socket_address& from, std::uint32_t ssrc, std::uint16_t& sequence);
    // The next packet's source is taken, whatever it is.
    void forget();
    // Numbers skipped over so far: each packet taken ahead of the next number in turn counts
    // those between, also when one of them comes later (a collector has concealed it by then).
    std::uint64_t get_skipped_count() const { return skipped; }

private:
    std::uint16_t pass_on(std::uint16_t sequence);

    bool has_source;
    socket_address source;
    std::uint32_t source_ssrc;
    std::uint16_t offset;    // added to the source's own numbers
    std::uint16_t newest;    // the highest number passed on, in 16-bit serial order
    std::uint64_t skipped;

    bool has_candidate;      // another port or SSRC of the source's address
    socket_address candidate;
    std::uint32_t candidate_ssrc;
    std::uint16_t candidate_last;
    std::uint32_t candidate_run;  // its packets in sequence so far
};
