#pragma once

#include <cstdint>

// The memory a call's collector fills, from its start: reserved for the whole call at once
// (the collector writes into one buffer), but only touched as the audio arrives, and given
// back to the system page by page behind what the host has taken, which the collector never
// reads again. A buffer of an hour thus keeps in memory only the part not yet given back.
class call_buffer {
public:
    call_buffer() = default;
    ~call_buffer();

    call_buffer(const call_buffer&) = delete;
    call_buffer& operator=(const call_buffer&) = delete;

    // Reserves `bytes` (not 0); false when the system has no room for them.
    bool reserve(std::uint32_t bytes);
    unsigned char* data() const { return base; }
    std::uint32_t size() const { return bytes; }

    // Gives back the whole pages below `offset`: their bytes are no longer read nor written.
    void give_back_below(std::uint32_t offset);
    // Bytes not given back.
    std::uint64_t resident() const { return bytes - returned; }

private:
    // The platform's side: whole pages, mapped readable and writable, zero until written.
    static std::uint32_t page_size();
    static unsigned char* map(std::uint32_t bytes);
    static void unmap(unsigned char* at, std::uint32_t bytes);
    static void discard(unsigned char* at, std::uint32_t bytes);

    unsigned char* base = nullptr;
    std::uint32_t bytes = 0;
    std::uint32_t mapped = 0;    // bytes rounded up to whole pages
    std::uint32_t returned = 0;  // from the start, whole pages
};
