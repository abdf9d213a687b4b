#pragma once

#include <cstdint>

#include "common/io/stream_base.h"

class output_file;

// An output file as the stream the WAV library writes to: the library's writes, and its
// going back to settle the header's sizes, go through the output's own open file. The
// output must be one that can be rewritten, new and empty; it stays the caller's.
class output_file_stream : public stream_base {
public:
    explicit output_file_stream(output_file& out) : out(out) {}

    void close() override {}
    std::int64_t get_length() override { return length; }
    // The WAV library never cuts its file: the length stays.
    std::int64_t set_length(std::int64_t) override { return length; }
    std::int64_t get_position() override { return position; }
    std::int64_t seek_position(e_seek_origin origin, std::int64_t offset) override;
    std::uint32_t write(const void* data, std::uint32_t count) override;
    std::uint32_t read(void*, std::uint32_t) override { return 0; }

private:
    output_file& out;
    std::int64_t length = 0;
    std::int64_t position = 0;
};
