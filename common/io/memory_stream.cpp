/*
 * Keeps a byte stream in a list of blocks of block_size bytes each. Byte p lies in block p /
 * block_size at offset p % block_size, and write and read walk the blocks in steps that stop at
 * block edges. Between calls the position stays within 0 and length, and the list holds just the
 * blocks that length needs. A null list marks the closed stream; it is tested before any division,
 * because block_size is then 0.
 */
#include "common/io/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/io/stream_seek.h"

const std::uint32_t memory_stream::DEFAULT_MEMORY_BLOCK_SIZE;

memory_stream::memory_stream(std::uint32_t block_size)
    : blocks(block_size == 0 ? nullptr : new std::vector<unsigned char*>),
      position(0),
      length(0),
      block_size(block_size)
{
}

memory_stream::~memory_stream() { close(); }

void memory_stream::close()
{
    // The test lets close() run twice, as it does when the destructor follows an explicit close.
    if (blocks != nullptr) {
        for (unsigned char* block : *blocks) delete[] block;
        delete blocks;
        blocks = nullptr;
    }
    position = 0;
    length = 0;
    block_size = 0;
}

std::int64_t memory_stream::get_length() { return blocks == nullptr ? 0 : length; }

std::int64_t memory_stream::get_position() { return blocks == nullptr ? 0 : position; }

void memory_stream::append_block()
{
    // Held until the list has taken it, so that a failing push_back cannot leak it.
    std::unique_ptr<unsigned char[]> block(new unsigned char[block_size]());
    blocks->push_back(block.get());
    block.release();
}

std::int64_t memory_stream::seek_position(e_seek_origin origin, std::int64_t offset)
{
    if (blocks == nullptr) return 0;
    // An origin we do not know leaves the position where it is.
    position = stream_seek::target(origin, offset, position, length, stream_seek::unknown_stays);
    return position;
}

std::int64_t memory_stream::set_length(std::int64_t new_length)
{
    if (blocks == nullptr) return 0;
    if (new_length < 0) new_length = 0;
    if (new_length == length) return length;

    while (length < new_length) {
        // With blocks of 8, growing from 5 to 20 zeroes 3 bytes in the first block, then 8 and 4
        // in two new ones.
        const std::uint32_t used = static_cast<std::uint32_t>(length % block_size);
        if (used == 0) append_block();
        // The tail of the last block may still hold bytes of an earlier, longer stream.
        const std::int64_t step = std::min<std::int64_t>(block_size - used, new_length - length);
        std::memset(blocks->back() + used, 0, static_cast<std::size_t>(step));
        length += step;
    }
    while (length > new_length) {
        const std::uint32_t remainder = static_cast<std::uint32_t>(length % block_size);
        // A remainder of 0 means the last block is full, not empty. With blocks of 8, shrinking
        // from 20 to 6 drops a block with 4 used bytes, then one with 8, and then only lowers
        // length from 8 to 6.
        const std::int64_t used = remainder == 0 ? block_size : remainder;
        if (used <= length - new_length) {
            delete[] blocks->back();
            blocks->pop_back();
            length -= used;
        } else {
            length = new_length;
        }
    }
    // Without this the position could lie past the end, and read would compute a negative number
    // of remaining bytes.
    if (position > length) position = length;
    return length;
}

std::uint32_t memory_stream::write(const void* data, std::uint32_t count)
{
    if (blocks == nullptr || data == nullptr || count == 0) return 0;
    const unsigned char* from = static_cast<const unsigned char*>(data);
    std::uint32_t left = count;
    while (left > 0) {
        const std::size_t index = static_cast<std::size_t>(position / block_size);
        const std::uint32_t offset = static_cast<std::uint32_t>(position % block_size);
        // The position never exceeds length, so the index is at most one past the last block, and
        // one new block is enough.
        if (index == blocks->size()) append_block();
        const std::uint32_t step = std::min(block_size - offset, left);
        std::memcpy((*blocks)[index] + offset, from, step);
        from += step;
        left -= step;
        position += step;
        // Length follows each step, so bytes already copied still count if a later append_block
        // throws. Overwriting inside the stream leaves it alone.
        if (position > length) length = position;
    }
    return count;
}

std::uint32_t memory_stream::read(void* buffer, std::uint32_t count)
{
    if (blocks == nullptr || buffer == nullptr || count == 0) return 0;
    // Cut to what remains before the end, so a read at the end returns 0 and the loop never
    // touches a block that is not there.
    const std::uint32_t total = static_cast<std::uint32_t>(std::min<std::int64_t>(count, length - position));
    unsigned char* to = static_cast<unsigned char*>(buffer);
    std::uint32_t left = total;
    while (left > 0) {
        const std::size_t index = static_cast<std::size_t>(position / block_size);
        const std::uint32_t offset = static_cast<std::uint32_t>(position % block_size);
        const std::uint32_t step = std::min(block_size - offset, left);
        std::memcpy(to, (*blocks)[index] + offset, step);
        to += step;
        left -= step;
        position += step;
    }
    return total;
}
