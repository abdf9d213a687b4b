/*
 * Makes and removes a directory for one test, and reads, writes and generates file contents. The
 * directory's name joins the running test's name, a random number and a counter shared by the
 * whole process, so tests running side by side are unlikely to meet.
 */
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

scratch_dir::scratch_dir()
{
    static std::atomic<unsigned> counter{0};
    // Null when no test is running; the name then falls back to "test".
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char& c : name)
        if (c == '/') c = '_';
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("varnel-" + name + "-" + std::to_string(random()) +
                                                                 "-" + std::to_string(counter++));
        std::error_code error;
        // False both when the name is taken and when creation fails; either way the next attempt
        // draws a new name.
        if (fs::create_directory(candidate, error)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("no scratch directory could be made");
}

scratch_dir::~scratch_dir()
{
    std::error_code error;
    // Reports failure through the error code, as a throw from a destructor would end the program.
    fs::remove_all(path_, error);
}

std::vector<unsigned char> read_file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file_bytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("could not write " + path);
}

std::vector<unsigned char> byte_ramp(std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    // With 251 the pattern does not line up with blocks of 256: byte 0 is 0 but byte 256 is 5, so
    // swapped blocks show.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i % 251);
    return bytes;
}
