#include "analysis/kit/output_file_stream.h"

#include <algorithm>

#include "analysis/kit/output_file.h"
#include "common/io/stream_seek.h"

std::int64_t output_file_stream::seek_position(e_seek_origin origin, std::int64_t offset)
{
    const std::int64_t target = stream_seek::target(origin, offset, position, length, stream_seek::unknown_from_end);
    if (target == position) return position;
    // A failed move fails every later write too, with its reason kept by the output.
    if (target == length ? out.seek_to_end() : out.seek_to(target)) position = target;
    return position;
}

std::uint32_t output_file_stream::write(const void* data, std::uint32_t count)
{
    if (data == nullptr || count == 0 || !out.write(data, count)) return 0;
    position += count;
    length = std::max(length, position);
    return count;
}
