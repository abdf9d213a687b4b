/*
 * Draws random names until create_directory makes a new directory, so an existing one is not taken
 * over; other errors throw and end the loop.
 */
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <random>

temp_dir::temp_dir()
{
    std::random_device seed;
    std::mt19937_64 gen(seed());
    for (;;) {
        auto candidate = std::filesystem::temp_directory_path() / ("varnel-test-" + std::to_string(gen()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
}

temp_dir::~temp_dir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
