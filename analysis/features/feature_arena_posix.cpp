#include "analysis/features/feature_arena_impl.h"

#include <cstdint>

#include <sys/mman.h>

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

}  // namespace

// Mapped with a huge page's worth to spare and trimmed to huge-page boundaries, then
// marked for huge pages: a whole 2 MiB then arrives in one fault, not 512. Where the
// system has no such pages the advice is ignored and ordinary pages serve.
void* feature_arena_impl::map(std::size_t bytes, std::size_t& size)
{
    if (bytes > SIZE_MAX - 2 * HUGE_PAGE) return nullptr;
    const std::size_t rounded = (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::size_t mapped = rounded + HUGE_PAGE;
    void* start = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) return nullptr;

    char* const base = static_cast<char*>(start);
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    char* const aligned = base + ((HUGE_PAGE - address % HUGE_PAGE) % HUGE_PAGE);
    if (aligned != base) ::munmap(base, static_cast<std::size_t>(aligned - base));
    char* const tail = aligned + rounded;
    const std::size_t tail_size = static_cast<std::size_t>(base + mapped - tail);
    if (tail_size != 0) ::munmap(tail, tail_size);
#if defined(MADV_HUGEPAGE)
    ::madvise(aligned, rounded, MADV_HUGEPAGE);
#endif
    size = rounded;
    return aligned;
}

void feature_arena_impl::unmap(void* start, std::size_t size) { ::munmap(start, size); }
