/*
 * Keeps a mapping of whole pages whose front is discarded step by step, with returned marking how
 * far, until the destructor unmaps it all.
 */
#include "analysis/kit/call_buffer.h"

call_buffer::~call_buffer()
{
    if (base != nullptr) unmap(base, mapped);
}

bool call_buffer::reserve(std::uint32_t size)
{
    const std::uint32_t page = page_size();
    // Rounds up in 64 bits: with 4096-byte pages, 5000 becomes 8192.
    const std::uint64_t rounded = (static_cast<std::uint64_t>(size) + page - 1) / page * page;
    if (size == 0 || rounded > 0xFFFFFFFFull) return false;
    base = map(static_cast<std::uint32_t>(rounded));
    if (base == nullptr) return false;
    bytes = size;
    mapped = static_cast<std::uint32_t>(rounded);
    returned = 0;
    return true;
}

void call_buffer::give_back_below(std::uint32_t offset)
{
    const std::uint32_t page = page_size();
    // Rounds down, so a page still partly in use stays.
    const std::uint32_t end = offset / page * page;
    if (base == nullptr || end <= returned) return;
    discard(base + returned, end - returned);
    returned = end;
}
