/*
 * Supplies call_buffer's page operations through VirtualAlloc and VirtualFree; discard decommits
 * pages but keeps their addresses reserved.
 */
#include "analysis/kit/call_buffer.h"

#include <windows.h>

std::uint32_t call_buffer::page_size()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

unsigned char* call_buffer::map(std::uint32_t size)
{
    // Committed pages take memory only once written.
    return static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

// MEM_RELEASE requires size 0 and the base address of the whole reservation.
void call_buffer::unmap(unsigned char* at, std::uint32_t) { VirtualFree(at, 0, MEM_RELEASE); }

void call_buffer::discard(unsigned char* at, std::uint32_t size) { VirtualFree(at, size, MEM_DECOMMIT); }
