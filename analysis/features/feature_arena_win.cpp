#include "analysis/features/feature_arena_impl.h"

#include <windows.h>

// Large pages need a privilege a server's account seldom has; ordinary pages serve.
void* feature_arena_impl::map(std::size_t bytes, std::size_t& size)
{
    void* start = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (start == nullptr) return nullptr;
    size = bytes;
    return start;
}

void feature_arena_impl::unmap(void* start, std::size_t) { ::VirtualFree(start, 0, MEM_RELEASE); }
