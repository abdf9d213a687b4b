/*
 * Reads and writes whole files in binary mode, so that no line-end translation alters the bytes,
 * and makes patterned test data.
 */
#include "tests/support/file_bytes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

std::vector<unsigned char> read_file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A stream that did not open yields no characters, so a missing file gives the same result as
    // an empty one.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_file_text(const std::string& path)
{
    const std::vector<unsigned char> bytes = read_file_bytes(path);
    return std::string(bytes.begin(), bytes.end());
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
    // 251 is prime, so the pattern does not repeat in step with power-of-two blocks: index 251
    // holds 0 and index 256 holds 5.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(i % 251);
    return bytes;
}
