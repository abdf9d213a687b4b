#pragma once

#include <cstdint>

#include "common/common_api.h"

// A fixed 32-bit type: the host may pass any 32-bit value.
enum e_seek_origin : std::int32_t {
    seek_begin = 0,
    seek_current = 1,
    seek_end = 2,
};

// Byte stream with 64-bit length and position, lent between libraries by pointer.
// The order of the virtual operations is shared with separately built libraries.
class VARNEL_COMMON_API stream_base {
public:
    stream_base();
    virtual ~stream_base();

    virtual void close() = 0;
    virtual std::int64_t get_length() = 0;
    virtual std::int64_t set_length(std::int64_t length) = 0;
    virtual std::int64_t get_position() = 0;
    virtual std::int64_t seek_position(e_seek_origin origin, std::int64_t offset) = 0;
    virtual std::uint32_t write(const void* data, std::uint32_t count) = 0;
    virtual std::uint32_t read(void* buffer, std::uint32_t count) = 0;
};
