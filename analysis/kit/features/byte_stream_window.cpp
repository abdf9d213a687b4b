// A pipe as libsndfile's virtual I/O sees it: seekable over what it has read.
#include "analysis/kit/features/byte_stream_window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

std::int64_t byte_stream_window::length() const
{
    return std::numeric_limits<std::int64_t>::max();
}

std::int64_t byte_stream_window::seek(std::int64_t offset, int whence)
{
    std::int64_t target;
    if (whence == SEEK_SET)
        target = offset;
    else if (whence == SEEK_CUR)
        target = position + offset;
    else
        return -1;  // the end of a stream is not known before it comes
    if (target < first) return -1;
    position = target;
    return position;
}

// Reads from the stream until the bytes up to `end` are kept (or the stream has ended).
bool byte_stream_window::fill_to(std::int64_t end)
{
    unsigned char block[16384];
    while (!at_end && first + static_cast<std::int64_t>(kept.size()) < end) {
        const std::int64_t wanted = end - first - static_cast<std::int64_t>(kept.size());
        const long long got = read_bytes(block, static_cast<std::size_t>(std::min<std::int64_t>(wanted, sizeof block)));
        if (got < 0) {
            broken = true;
            return false;
        }
        if (got == 0) at_end = true;
        kept.insert(kept.end(), block, block + got);
        // Once opened, what lies before the window behind the position is not kept.
        if (!opening) forget_behind();
    }
    return true;
}

void byte_stream_window::forget_behind()
{
    const std::int64_t keep_from = std::max<std::int64_t>(first, position - static_cast<std::int64_t>(WINDOW));
    const auto drop = static_cast<std::size_t>(std::min<std::int64_t>(keep_from - first, static_cast<std::int64_t>(kept.size())));
    if (drop < WINDOW) return;  // drop in large steps, not byte by byte
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(drop));
    first += static_cast<std::int64_t>(drop);
}

std::int64_t byte_stream_window::read(void* to, std::int64_t count)
{
    const std::int64_t have = first + static_cast<std::int64_t>(kept.size());
    // While opening, a seek past what has come is the WAV parser skipping the audio.
    if (opening && position > have) return 0;
    if (!opening && position > have) {
        // Reading on past the skipped bytes, keeping only the window.
        if (!fill_to(position)) return -1;
    }
    if (!fill_to(position + count)) return -1;
    const std::int64_t end = std::min(position + count, first + static_cast<std::int64_t>(kept.size()));
    if (end <= position) return 0;
    std::memcpy(to, kept.data() + (position - first), static_cast<std::size_t>(end - position));
    const std::int64_t got = end - position;
    position = end;
    if (!opening) forget_behind();
    return got;
}
