/*
 * Supplies call_buffer's page operations through mmap and its relatives; discard leaves the range
 * mapped, so the destructor can still unmap the whole reservation at once.
 */
#include "analysis/kit/call_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

std::uint32_t call_buffer::page_size() { return static_cast<std::uint32_t>(sysconf(_SC_PAGESIZE)); }

unsigned char* call_buffer::map(std::uint32_t size)
{
    // Reserved, not committed: pages come as the collector first writes them.
    void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // mmap reports failure as MAP_FAILED, but reserve tests for null.
    return at == MAP_FAILED ? nullptr : static_cast<unsigned char*>(at);
}

void call_buffer::unmap(unsigned char* at, std::uint32_t size) { munmap(at, size); }

void call_buffer::discard(unsigned char* at, std::uint32_t size) { madvise(at, size, MADV_DONTNEED); }
