#pragma once

#include <cstddef>
#include <functional>

// Runs piece(0) .. piece(count - 1), each on a thread of its own except piece 0, which the
// calling thread takes; a piece whose thread cannot be had runs on the calling thread too.
// Returns once every piece has ended.
void run_side_by_side(std::size_t count, const std::function<void(std::size_t)>& piece);
