#pragma once

#include <cstdint>

// A call's audio as its collector fills a buffer, for a call source: the bytes below the
// collected count stay as they are, the collector only adds after them. The waiting is the
// collector's: woken by each collected packet, or looking at the count now and then.
class i_call_audio {
public:
    virtual ~i_call_audio() = default;
    // The buffer, from its start.
    virtual const unsigned char* audio() const = 0;
    // Waits until at least `bytes` bytes are collected or the call has ended; the bytes
    // collected then. `ended`: the call is over, and those are all it has.
    virtual std::uint64_t wait_for(std::uint64_t bytes, bool& ended) = 0;
    // The bytes collected now, without waiting; `ended` as above.
    virtual std::uint64_t collected(bool& ended) = 0;
};
