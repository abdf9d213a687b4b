#pragma once

#include <string>

#include "common/io/stream_base.h"

class file_stream_impl;

// A stream over one file. While it holds the file, other openers may read it but not
// write it. Every operation on a closed stream is a no-op with a 0 or false result.
class VARNEL_COMMON_API file_stream : public stream_base {
public:
    file_stream();
    ~file_stream() override;

    file_stream(const file_stream&) = delete;
    file_stream& operator=(const file_stream&) = delete;

    bool create(const std::string& path);            // write only, truncates or creates
    bool create_or_append(const std::string& path);  // write only, keeps, positions at the end
    bool open(const std::string& path);              // read only, the file must exist

    void close() override;
    std::int64_t get_length() override;
    std::int64_t set_length(std::int64_t length) override;
    std::int64_t get_position() override;
    std::int64_t seek_position(e_seek_origin origin, std::int64_t offset) override;
    std::uint32_t write(const void* data, std::uint32_t count) override;
    std::uint32_t read(void* buffer, std::uint32_t count) override;

private:
    file_stream_impl* impl;
};
