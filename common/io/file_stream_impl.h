#pragma once

#include <cstdint>
#include <string>

#include "common/io/stream_base.h"

// The operating-system side of file_stream, defined in file_stream_<platform>.cpp.
// Internal to the common library: the exported header only forward-declares it.
class file_stream_impl {
public:
    enum e_open_mode {
        open_create,     // write only, truncates or creates
        open_append,     // write only, keeps or creates, pointer at the end
        open_read,       // read only, the file must exist
    };

    file_stream_impl();
    virtual ~file_stream_impl();  // closes a handle that is still open

    file_stream_impl(const file_stream_impl&) = delete;
    file_stream_impl& operator=(const file_stream_impl&) = delete;

    bool is_open() const;
    // Refuses at once, without waiting for any peer, whatever is not a regular file.
    bool open(const std::string& path, e_open_mode mode);
    void close();

    bool query_size(std::int64_t& size) const;
    bool query_position(std::int64_t& position) const;
    // Moves the file pointer; the new pointer is not read back.
    bool move(e_seek_origin from, std::int64_t offset);
    // Cuts or extends the file at the current pointer.
    bool set_end_here();
    std::uint32_t write(const void* data, std::uint32_t count);
    std::uint32_t read(void* buffer, std::uint32_t count);

private:
    // A descriptor or a HANDLE; -1 is the invalid value on both platforms.
    std::intptr_t handle;
};
