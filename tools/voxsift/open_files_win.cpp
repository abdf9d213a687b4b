#include "tools/voxsift/open_files.h"

#include <stdio.h>

void open_files::allow(std::uint64_t wanted)
{
    // Sockets and handles have no limit of their own; the C runtime's streams have one.
    _setmaxstdio(wanted > 2048 ? 2048 : static_cast<int>(wanted));
}
