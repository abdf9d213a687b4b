/*
 * Checks that the arena hands out memory by moving forward through blocks. Reserved room comes
 * from one block, use without a reservation spreads over further blocks, and storage lent by the
 * caller is filled before the arena's own. The tests write patterns into the memory and read them
 * back after later allocations, so an overlap shows as a changed value. Vectors reach the arena
 * through a pointer in their allocator, so the arena is declared before them and outlives them.
 */
#include "analysis/features/feature_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool aligned(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t) == 0; }

TEST(feature_arena, reserved_room_is_handed_out_front_to_back_in_one_block)
{
    struct case_ {
        const char* name;
        std::size_t each;
        std::size_t count;
    };
    // Small enough for the heap, and large enough to be mapped from the system.
    const case_ cases[] = {{"heap", 160, 24}, {"mapped", 320, 20000}, {"odd sizes", 8 * 13, 3000}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        feature_arena arena;
        // room_for(each) is the distance between neighbouring allocations and may exceed each: 104
        // bytes, for example, is no multiple of a 16-byte alignment. A reservation of count * each
        // could then be too small for one block.
        arena.reserve(c.count * feature_arena::room_for(c.each));
        char* const first = static_cast<char*>(arena.allocate(c.each));
        std::memset(first, 0x5A, c.each);
        char* previous = first;
        for (std::size_t i = 1; i < c.count; ++i) {
            char* const p = static_cast<char*>(arena.allocate(c.each));
            ASSERT_EQ(p, previous + feature_arena::room_for(c.each)) << "allocation " << i;
            std::memset(p, static_cast<int>(i), c.each);
            previous = p;
        }
        EXPECT_TRUE(aligned(first));
        EXPECT_EQ(first[c.each - 1], 0x5A) << "a later allocation overwrote the first";
    }
}

TEST(feature_arena, grows_without_a_reservation_and_keeps_what_it_gave)
{
    feature_arena arena;
    std::vector<std::uint32_t*> given;
    // Some 6 MB in all, through many blocks, the last ones mapped.
    for (std::uint32_t i = 0; i < 50000; ++i) {
        // Sizes run from 20 to 219 bytes, 119.5 on average, so most requests end off an alignment
        // boundary and the next pointer has to be rounded up.
        auto* p = static_cast<std::uint32_t*>(arena.allocate(5 * sizeof(std::uint32_t) + i % 200));
        ASSERT_TRUE(aligned(p));
        for (int k = 0; k < 5; ++k) p[k] = i;
        given.push_back(p);
    }
    for (std::uint32_t i = 0; i < given.size(); ++i)
        for (int k = 0; k < 5; ++k) ASSERT_EQ(given[i][k], i) << "allocation " << i;
}

TEST(feature_arena, serves_standard_containers_and_refuses_impossible_sizes)
{
    feature_arena arena;
    using values = std::vector<double, feature_arena::allocator<double>>;
    // Without the extra parentheses this line would declare a function with a reference parameter
    // named arena.
    std::vector<values, feature_arena::allocator<values>> lists((feature_arena::allocator<values>(&arena)));
    for (int frame = 0; frame < 1000; ++frame) {
        lists.emplace_back(feature_arena::allocator<double>(&arena));
        for (int k = 0; k < 40; ++k) lists.back().push_back(frame + k / 100.0);
    }
    for (int frame = 0; frame < 1000; ++frame) ASSERT_EQ(lists[frame][39], frame + 0.39);

    // Sizes this close to the limit would wrap to a small number once rounded up or enlarged by a
    // header. In the last case the element count fits in size_t, but its product with the 8 bytes
    // of a double does not.
    EXPECT_THROW(arena.allocate(static_cast<std::size_t>(-1)), std::bad_alloc);
    EXPECT_THROW(arena.reserve(static_cast<std::size_t>(-1) - 4096), std::bad_alloc);
    EXPECT_THROW(feature_arena::allocator<double>(&arena).allocate(static_cast<std::size_t>(-1) / 4), std::bad_alloc);
}

TEST(feature_arena, runs_of_doubles_fill_lent_storage_then_its_own_blocks)
{
    std::vector<double> storage(3 * 7 + 2, -1.0);
    feature_arena arena;
    // 21 of the 23 doubles are lent, exactly three runs of 7. The two left at -1 reveal a write
    // past the end.
    arena.lend(storage.data(), 3 * 7);
    using values = std::vector<double, feature_arena::allocator<double>>;
    std::vector<values> lists;
    for (int frame = 0; frame < 5; ++frame) {
        lists.emplace_back(feature_arena::allocator<double>(&arena));
        // One reservation makes each list a single run of 7; growth by push_back would ask for
        // several runs and spoil the layout checked below.
        lists.back().reserve(7);
        for (int k = 0; k < 7; ++k) lists.back().push_back(frame * 10 + k);
    }
    // The first three runs sit one after another in the storage; the rest do not touch it.
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(lists[frame].data(), storage.data() + 7 * frame);
    for (int frame = 3; frame < 5; ++frame) {
        EXPECT_TRUE(lists[frame].data() < storage.data() || lists[frame].data() >= storage.data() + storage.size());
        EXPECT_EQ(lists[frame][6], frame * 10 + 6);
    }
    EXPECT_EQ(storage[20], 26.0);
    EXPECT_EQ(storage[21], -1.0) << "written past the lent storage";
}

}  // namespace
