/*
 * Parses a .npy file held in memory, checking each part before the next one relies on it: magic,
 * version, header length, header text, and data size. Header values are cut out as text by key and
 * then interpreted. The first check that fails returns a fresh object holding only the reason, so
 * callers do not see half-filled fields.
 */
#include "tests/support/npy_array.h"

#include <cstdint>
#include <cstring>

namespace {

npy_array refused(const std::string& why)
{
    npy_array a;
    a.problem = why;
    return a;
}

// The text after "'key':" up to the next separator the value cannot hold.
bool value_of(const std::string& header, const std::string& key, std::string& value)
{
    const std::size_t k = header.find("'" + key + "'");
    if (k == std::string::npos) return false;
    std::size_t at = header.find(':', k);
    if (at == std::string::npos) return false;
    at = header.find_first_not_of(' ', at + 1);
    if (at == std::string::npos) return false;
    std::size_t end;
    if (header[at] == '(') end = header.find(')', at) + 1;
    else if (header[at] == '\'') end = header.find('\'', at + 1) + 1;
    else end = header.find_first_of(",}", at);
    // When a closing bracket or quote is missing, npos + 1 wraps round to 0, so both values mean
    // that no end was found.
    if (end == std::string::npos || end == 0) return false;
    value = header.substr(at, end - at);
    return true;
}

}  // namespace

npy_array npy_array::read(const std::vector<unsigned char>& file)
{
    static const unsigned char magic[] = {0x93, 'N', 'U', 'M', 'P', 'Y'};
    if (file.size() < 10 || std::memcmp(file.data(), magic, sizeof magic) != 0) return refused("no NumPy magic");
    const unsigned major = file[6];
    std::size_t header_len = 0, start = 0;
    if (major == 1) {
        // The length is little-endian: bytes 118 and 0 give 118, and 10 + 118 = 128 passes the
        // alignment check below.
        header_len = file[8] | (static_cast<std::size_t>(file[9]) << 8);
        start = 10;
    } else if (major == 2 || major == 3) {
        if (file.size() < 12) return refused("header length cut short");
        // Version 2 and later use four length bytes, taken from the highest down.
        for (int i = 3; i >= 0; --i) header_len = (header_len << 8) | file[8 + static_cast<std::size_t>(i)];
        start = 12;
    } else {
        return refused("unknown version");
    }
    // The size checks above keep start within the file, so this subtraction cannot wrap, while
    // adding a huge length to start could.
    if (header_len > file.size() - start) return refused("header past the end");
    if ((start + header_len) % 16 != 0) return refused("data not aligned to 16 bytes");
    const std::string header(file.begin() + static_cast<std::ptrdiff_t>(start),
                             file.begin() + static_cast<std::ptrdiff_t>(start + header_len));
    if (header.empty() || header.back() != '\n') return refused("header does not end in a newline");

    npy_array a;
    std::string descr, order, shape;
    if (!value_of(header, "descr", descr) || !value_of(header, "fortran_order", order) ||
        !value_of(header, "shape", shape))
        return refused("header lacks a key");
    // Drops the quotes that the value was cut out with.
    a.descr = descr.substr(1, descr.size() - 2);
    a.fortran_order = order == "True";
    // Starting at 1 makes the empty shape "()" a single value.
    std::size_t count = 1;
    // For "(3, 4)" the first pass stores 3 and stops at the comma, the second stores 4 and makes
    // count 12; the closing bracket then ends the loop.
    for (std::size_t at = 1; at < shape.size();) {
        const std::size_t digits = shape.find_first_of("0123456789", at);
        if (digits == std::string::npos) break;
        const std::size_t end = shape.find_first_not_of("0123456789", digits);
        a.shape.push_back(std::stoul(shape.substr(digits, end - digits)));
        count *= a.shape.back();
        at = end;
    }
    if (a.descr != "<f8" || a.fortran_order) return refused("not little-endian float64 in C order");
    const std::size_t data = start + header_len;
    // The data must fill the rest of the file exactly: 12 values need 96 bytes.
    if (file.size() - data != count * 8) return refused("data size does not match the shape");
    a.values.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint64_t bits = 0;
        // Building the number from its highest byte down gives the same value whatever the byte
        // order of the host.
        for (int b = 7; b >= 0; --b) bits = (bits << 8) | file[data + 8 * i + static_cast<std::size_t>(b)];
        std::memcpy(&a.values[i], &bits, sizeof bits);
    }
    a.ok = true;
    return a;
}
