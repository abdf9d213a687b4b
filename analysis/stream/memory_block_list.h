#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/threading/mutex.h"

// One host buffer. The buffer itself stays the host's; only the record is ours.
struct memory_block {
    unsigned char* buffer;
    std::uint32_t capacity;
    std::uint32_t filled;  // bytes written from the start; never above capacity
    bool open;             // cleared when a gap fill reaches the end
    bool collecting;       // cleared by stop_block; never written again after that
};

// The buffers a collecting stream copies decoded audio into, and their fill state.
// Every operation holds blocks_lock, so once stop_block returns the engine's sending
// thread writes no further byte into that buffer and the host may release it.
class memory_block_list {
public:
    static constexpr std::uint32_t DEFAULT_CHUNK_LENGTH = 20;

    memory_block_list();
    virtual ~memory_block_list();

    memory_block_list(const memory_block_list&) = delete;
    memory_block_list& operator=(const memory_block_list&) = delete;

    // False only when no record could be allocated; the list is then unchanged.
    bool add_block(unsigned char* buffer, std::uint32_t capacity);
    void clear();
    bool is_empty();
    bool has_collecting_block();
    void append(const unsigned char* data, std::uint32_t length);
    void fill_gap(std::uint16_t gap);
    // The buffer's count; the read that finds every buffer stopped also clears the list.
    std::uint32_t get_filled(std::uint32_t index);
    void stop_block(std::uint32_t index);

private:
    // Called with blocks_lock held after every change of the buffers or their stops.
    void update_collecting();

    mutex blocks_lock;
    std::int32_t stopped_count;
    std::vector<memory_block*> blocks;
    std::uint32_t last_chunk_length;
    // stopped_count < number of buffers, kept race-free for the sending path's check,
    // which then takes no lock for a packet nobody collects.
    std::atomic<bool> any_collecting;
};
