#include "tools/voxsift/side_by_side.h"

#include <new>
#include <system_error>
#include <thread>
#include <vector>

void run_side_by_side(std::size_t count, const std::function<void(std::size_t)>& piece)
{
    if (count == 0) return;
    std::vector<std::thread> helpers;
    helpers.reserve(count - 1);
    std::size_t k = 1;
    try {
        for (; k < count; ++k) helpers.emplace_back(piece, k);
    } catch (const std::system_error&) {
        // No more threads to be had: this one takes the pieces left over.
        for (; k < count; ++k) piece(k);
    } catch (const std::bad_alloc&) {
        // No memory for one more thread: the same.
        for (; k < count; ++k) piece(k);
    }
    piece(0);
    for (std::thread& h : helpers) h.join();
}
