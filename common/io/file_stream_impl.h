#pragma once

#include <cstdint>
#include <string>

#include "common/io/stream_base.h"

// The file behind file_stream. What both systems share (the handle's life, the refusals of
// open) is portable code in file_stream.cpp; file_stream_<platform>.cpp holds the system's
// calls. Internal to the common library: the exported header only forward-declares it.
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
    // False while a file is open or for an empty path. Refuses at once, without waiting
    // for any peer, whatever is not a regular file.
    bool open(const std::string& path, e_open_mode mode);
    void close();

    // The system's calls on the open file; false or 0 when the system refuses. Called only
    // while a file is open.
    bool query_size(std::int64_t& size) const;
    bool query_position(std::int64_t& position) const;
    // Moves the file pointer; the new pointer is not read back.
    bool move(e_seek_origin from, std::int64_t offset);
    // Cuts or extends the file at the current pointer.
    bool set_end_here();
    std::uint32_t write(const void* data, std::uint32_t count);
    std::uint32_t read(void* buffer, std::uint32_t count);

private:
    // A descriptor or a HANDLE; INVALID_HANDLE_VALUE is -1 too.
    static constexpr std::intptr_t INVALID_HANDLE = -1;

    // The system's open in the mode's access and sharing, INVALID_HANDLE when refused; and its close.
    static std::intptr_t open_handle(const std::string& path, e_open_mode mode);
    static void close_handle(std::intptr_t handle);

    std::intptr_t handle;
};
