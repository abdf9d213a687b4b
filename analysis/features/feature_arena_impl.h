#pragma once

#include <cstddef>

// The system calls behind feature_arena, defined in feature_arena_<platform>.cpp.
class feature_arena_impl {
public:
    // Zeroed, page-aligned memory of at least bytes, in the largest pages the system
    // hands out to an ordinary process; null when there is none. size receives what was
    // mapped, to be given back whole.
    static void* map(std::size_t bytes, std::size_t& size);
    static void unmap(void* start, std::size_t size);
};
