/*
 * Hands out memory by moving next towards end within the newest block, and adds a block when a
 * request does not fit. The unused tail of the older block is then not used again, and memory goes
 * back only when the destructor frees the blocks. Runs of doubles try the lent storage first and
 * fall back to those blocks. There is no lock here, so threads sharing an arena must synchronise
 * their calls.
 */
#include "analysis/features/feature_arena.h"

#include <algorithm>
#include <new>

#include "analysis/features/feature_arena_impl.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// What is not handed out stays poisoned, so that an overrun into the next vector shows.
#define ARENA_POISON(start, size) ASAN_POISON_MEMORY_REGION(start, size)
#define ARENA_UNPOISON(start, size) ASAN_UNPOISON_MEMORY_REGION(start, size)
#else
#define ARENA_POISON(start, size) ((void)(start), (void)(size))
#define ARENA_UNPOISON(start, size) ((void)(start), (void)(size))
#endif

namespace {

constexpr std::size_t ALIGNMENT = alignof(std::max_align_t);
constexpr std::size_t FIRST_BLOCK = 4096;

std::size_t aligned(std::size_t bytes) { return (bytes + ALIGNMENT - 1) & ~(ALIGNMENT - 1); }

}  // namespace

feature_arena::~feature_arena()
{
    for (const block& b : blocks) {
        ARENA_UNPOISON(b.start, b.size);
        if (b.mapped)
            feature_arena_impl::unmap(b.start, b.size);
        else
            ::operator delete(b.start);
    }
}

std::size_t feature_arena::room_for(std::size_t bytes)
{
    // Rounding up adds at most ALIGNMENT - 1, so this bound keeps the sum from wrapping to a tiny
    // size.
    if (bytes > static_cast<std::size_t>(-1) - ALIGNMENT) throw std::bad_alloc();
    return aligned(std::max<std::size_t>(bytes, 1));
}

void feature_arena::reserve(std::size_t bytes)
{
    if (bytes > static_cast<std::size_t>(end - next)) add_block(bytes);
}

void* feature_arena::allocate(std::size_t bytes)
{
    bytes = room_for(bytes);
    if (bytes > static_cast<std::size_t>(end - next)) {
        // Each new block at least doubles the last, so that unreserved use stays cheap.
        const std::size_t last = blocks.empty() ? FIRST_BLOCK / 2 : blocks.back().size;
        // With no block yet, last is 2048, so a first request of 100 bytes gets a 4096-byte block.
        add_block(std::max(bytes, last <= static_cast<std::size_t>(-1) / 2 ? 2 * last : last));
    }
    void* result = next;
    ARENA_UNPOISON(next, bytes);
    next += bytes;
    return result;
}

void feature_arena::lend(double* storage, std::size_t count)
{
    lent_next = storage;
    lent_end = storage == nullptr ? nullptr : storage + count;
}

double* feature_arena::allocate_doubles(std::size_t count)
{
    // With nothing lent both pointers are null and a count of 0 would pass the size test; the null
    // check sends it on to the blocks, which never give null.
    if (count <= static_cast<std::size_t>(lent_end - lent_next) && lent_next != nullptr) {
        double* result = lent_next;
        lent_next += count;
        return result;
    }
    if (count > static_cast<std::size_t>(-1) / sizeof(double)) throw std::bad_alloc();
    return static_cast<double*>(allocate(count * sizeof(double)));
}

void feature_arena::add_block(std::size_t bytes)
{
    // Room for the record comes first, so push_back cannot throw and leak a block just obtained.
    blocks.reserve(blocks.size() + 1);
    block b{nullptr, aligned(bytes), false};
    if (b.size < bytes) throw std::bad_alloc();
    if (b.size >= MAPPED_BLOCK) {
        std::size_t size = 0;
        b.start = static_cast<char*>(feature_arena_impl::map(b.size, size));
        if (b.start == nullptr) throw std::bad_alloc();
        b.size = size;
        b.mapped = true;
    } else {
        b.start = static_cast<char*>(::operator new(b.size));
    }
    ARENA_POISON(b.start, b.size);
    blocks.push_back(b);
    next = b.start;
    end = b.start + b.size;
}
