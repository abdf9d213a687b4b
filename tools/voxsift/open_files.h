#pragma once

#include <cstdint>

// The files and sockets this process may hold open at once.
class open_files {
public:
    // Raises the process's own limit towards `wanted`, as far as the system lets it; a
    // limit it cannot raise stays, and opening then fails with its reason.
    static void allow(std::uint64_t wanted);
};
