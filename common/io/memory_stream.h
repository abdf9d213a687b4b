#pragma once

#include <cstdint>
#include <vector>

#include "common/io/stream_base.h"

// A stream in heap memory, kept in equal blocks allocated on demand, so growing it
// never moves the bytes already held. Open from construction until close(); a closed
// memory stream cannot be reopened and every operation on it returns 0.
//
// A block size of 0 is refused: the stream is then closed from its construction on,
// so get_length() is 0 and every write() returns 0.
//
// A block that cannot be allocated raises std::bad_alloc; the stream stays consistent
// and holds what was written before.
class VARNEL_COMMON_API memory_stream : public stream_base {
public:
    static const std::uint32_t DEFAULT_MEMORY_BLOCK_SIZE = 8192;

    explicit memory_stream(std::uint32_t block_size);
    ~memory_stream() override;

    memory_stream(const memory_stream&) = delete;
    memory_stream& operator=(const memory_stream&) = delete;

    void close() override;
    std::int64_t get_length() override;
    std::int64_t set_length(std::int64_t length) override;
    std::int64_t get_position() override;
    std::int64_t seek_position(e_seek_origin origin, std::int64_t offset) override;
    std::uint32_t write(const void* data, std::uint32_t count) override;
    std::uint32_t read(void* buffer, std::uint32_t count) override;

private:
    friend struct memory_stream_probe;  // lets the tests count the blocks

    void append_block();

    std::vector<unsigned char*>* blocks;  // null once closed
    std::int64_t position;
    std::int64_t length;
    std::uint32_t block_size;
};
