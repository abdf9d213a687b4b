#include "analysis/stream/memory_block_list.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/threading/scoped_lock.h"

memory_block_list::memory_block_list()
    : stopped_count(0), last_chunk_length(DEFAULT_CHUNK_LENGTH), any_collecting(false)
{
}

memory_block_list::~memory_block_list()
{
    clear();
    last_chunk_length = DEFAULT_CHUNK_LENGTH;
}

bool memory_block_list::add_block(unsigned char* buffer, std::uint32_t capacity)
{
    scoped_lock guard(blocks_lock);
    try {
        // Room in the vector first, so a failure leaves neither a record nor a slot behind.
        // Doubling keeps many adds linear in all.
        if (blocks.size() == blocks.capacity()) blocks.reserve(std::max<std::size_t>(4, 2 * blocks.size()));
        blocks.push_back(new memory_block{buffer, capacity, 0, true, true});
    } catch (const std::bad_alloc&) {
        return false;
    }
    update_collecting();
    return true;
}

void memory_block_list::update_collecting()
{
    any_collecting.store(stopped_count < static_cast<std::int32_t>(blocks.size()), std::memory_order_release);
}

void memory_block_list::clear()
{
    scoped_lock guard(blocks_lock);
    for (memory_block* block : blocks) delete block;
    blocks.clear();
    stopped_count = 0;
    update_collecting();
}

bool memory_block_list::is_empty()
{
    scoped_lock guard(blocks_lock);
    return blocks.empty();
}

bool memory_block_list::has_collecting_block() { return any_collecting.load(std::memory_order_acquire); }

void memory_block_list::append(const unsigned char* data, std::uint32_t length)
{
    scoped_lock guard(blocks_lock);
    for (memory_block* block : blocks) {
        if (!block->collecting || !block->open) continue;
        const std::uint32_t n = std::min(length, block->capacity - block->filled);
        last_chunk_length = n;
        if (n == 0) continue;
        std::memcpy(block->buffer + block->filled, data, n);
        block->filled += n;
    }
}

void memory_block_list::fill_gap(std::uint16_t gap)
{
    scoped_lock guard(blocks_lock);
    if (gap < 2) return;
    for (memory_block* block : blocks) {
        if (!block->collecting || block->filled == 0) continue;
        for (std::uint32_t i = 1; i < gap; ++i) {
            const std::uint32_t len =
                std::min({last_chunk_length, block->capacity - block->filled, block->filled});
            // len <= filled, so the copy's source and target never overlap.
            std::memcpy(block->buffer + block->filled, block->buffer + block->filled - len, len);
            block->filled += len;
            if (block->filled >= block->capacity) {
                block->open = false;
                break;
            }
            if (len == 0) break;  // nothing left to repeat; further rounds would change nothing
        }
    }
}

std::uint32_t memory_block_list::get_filled(std::uint32_t index)
{
    scoped_lock guard(blocks_lock);
    if (index >= blocks.size()) return 0;
    const std::uint32_t filled = blocks[index]->filled;
    if (stopped_count >= static_cast<std::int32_t>(blocks.size())) clear();
    return filled;
}

void memory_block_list::stop_block(std::uint32_t index)
{
    scoped_lock guard(blocks_lock);
    if (index >= blocks.size()) return;
    memory_block* block = blocks[index];
    // A repeated stop must not count again: counted twice it would end collection for a
    // buffer that was never stopped and clear the list before that buffer is read.
    if (!block->collecting) return;
    block->collecting = false;
    ++stopped_count;
    update_collecting();
}
