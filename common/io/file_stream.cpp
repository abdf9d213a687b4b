/*
 * Forwards stream calls to an owned file_stream_impl, which keeps the handle and makes the
 * system's calls. One of the three opening methods has to succeed first; until then, and again
 * after close, the operations return 0 without reaching the system. INVALID_HANDLE is the only
 * mark of the closed state, so the handle alone decides what is allowed.
 */
#include "common/io/file_stream.h"

#include "common/io/file_stream_impl.h"
#include "common/io/stream_seek.h"

file_stream_impl::file_stream_impl() : handle(INVALID_HANDLE) {}

file_stream_impl::~file_stream_impl() { close(); }

bool file_stream_impl::is_open() const { return handle != INVALID_HANDLE; }

bool file_stream_impl::open(const std::string& path, e_open_mode mode)
{
    // Refusing a second open keeps the current handle from being overwritten and lost; close first
    // to switch files.
    if (is_open() || path.empty()) return false;
    handle = open_handle(path, mode);
    return is_open();
}

void file_stream_impl::close()
{
    if (!is_open()) return;
    close_handle(handle);
    // Without this reset, the destructor would close the same handle again after an explicit
    // close.
    handle = INVALID_HANDLE;
}

file_stream::file_stream() : impl(new file_stream_impl) {}

file_stream::~file_stream() { delete impl; }

bool file_stream::create(const std::string& path) { return impl->open(path, file_stream_impl::open_create); }

bool file_stream::create_or_append(const std::string& path)
{
    return impl->open(path, file_stream_impl::open_append);
}

bool file_stream::open(const std::string& path) { return impl->open(path, file_stream_impl::open_read); }

void file_stream::close() { impl->close(); }

std::int64_t file_stream::get_length()
{
    std::int64_t size = 0;
    // A refused query also gives 0, so the result does not tell an empty file from a failure.
    return impl->is_open() && impl->query_size(size) ? size : 0;
}

std::int64_t file_stream::get_position()
{
    std::int64_t position = 0;
    return impl->is_open() && impl->query_position(position) ? position : 0;
}

std::int64_t file_stream::seek_position(e_seek_origin origin, std::int64_t offset)
{
    if (!impl->is_open()) return 0;
    const std::int64_t length = get_length();
    const std::int64_t position = get_position();

    // With length 100 and position 40, a target of 70 is reached below as 70 from the beginning,
    // +30 from the current position or -30 from the end.
    const std::int64_t target =
        stream_seek::target(origin, offset, position, length, stream_seek::unknown_from_end);
    if (target == position) return position;
    // The pointer moves from the origin asked for; an unknown one counts from the end.
    if (origin == seek_begin)
        impl->move(seek_begin, target);
    else if (origin == seek_current)
        impl->move(seek_current, target - position);
    else
        impl->move(seek_end, target - length);
    // Asks the system again because move does not report the new pointer; after a refused move
    // this is where the pointer really stands.
    return get_position();
}

std::int64_t file_stream::set_length(std::int64_t length)
{
    if (!impl->is_open()) return 0;
    if (length < 0) length = 0;
    // The file is cut at the pointer, so the pointer must get there first; if that move is
    // refused, nothing is cut and the unchanged size is returned.
    const bool moved = impl->move(seek_begin, length);
    const bool cut = moved && impl->set_end_here();
    const std::int64_t size = get_length();
    if (cut) seek_position(seek_end, 0);
    return size;
}

std::uint32_t file_stream::write(const void* data, std::uint32_t count)
{
    if (!impl->is_open() || data == nullptr || count == 0) return 0;
    return impl->write(data, count);
}

std::uint32_t file_stream::read(void* buffer, std::uint32_t count)
{
    if (!impl->is_open() || buffer == nullptr || count == 0) return 0;
    return impl->read(buffer, count);
}
