#include "common/io/file_stream.h"

#include <limits>

#include "common/io/file_stream_impl.h"

namespace {

std::int64_t clamp_position(std::int64_t target, std::int64_t length)
{
    if (target < 0) return 0;
    return target > length ? length : target;
}

}  // namespace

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
    return impl->query_size(size) ? size : 0;
}

std::int64_t file_stream::get_position()
{
    std::int64_t position = 0;
    return impl->query_position(position) ? position : 0;
}

std::int64_t file_stream::seek_position(e_seek_origin origin, std::int64_t offset)
{
    if (!impl->is_open()) return 0;
    const std::int64_t length = get_length();
    const std::int64_t position = get_position();

    switch (origin) {
    case seek_begin: {
        const std::int64_t target = clamp_position(offset, length);
        if (target == position) return position;
        impl->move(seek_begin, target);
        break;
    }
    case seek_current: {
        std::int64_t target;
        if (offset > 0 && position > std::numeric_limits<std::int64_t>::max() - offset)
            target = length;  // the sum would overflow: past the end
        else
            target = clamp_position(position + offset, length);
        if (target == position) return position;
        impl->move(seek_current, target - position);
        break;
    }
    default: {
        // Any origin we do not know counts from the end, as seek_end does.
        const std::int64_t target = clamp_position(length + (offset > 0 ? 0 : offset), length);
        if (target == position) return position;
        impl->move(seek_end, target - length);
        break;
    }
    }
    return get_position();
}

std::int64_t file_stream::set_length(std::int64_t length)
{
    if (!impl->is_open()) return 0;
    if (length < 0) length = 0;
    const bool moved = impl->move(seek_begin, length);
    const bool cut = moved && impl->set_end_here();
    const std::int64_t size = get_length();
    if (cut) seek_position(seek_end, 0);
    return size;
}

std::uint32_t file_stream::write(const void* data, std::uint32_t count)
{
    if (data == nullptr || count == 0) return 0;
    return impl->write(data, count);
}

std::uint32_t file_stream::read(void* buffer, std::uint32_t count)
{
    if (buffer == nullptr || count == 0) return 0;
    return impl->read(buffer, count);
}
