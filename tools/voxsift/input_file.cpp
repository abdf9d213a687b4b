/*
 * Loads a whole input into memory, from a named file or from standard input. A named file first
 * passes check_input_file, which closes it again, and is then reopened and read from the start by
 * read_all. Failures end in false with a sentence in why.
 */
#include "tools/voxsift/input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tools/voxsift/standard_streams.h"

namespace {

std::string quoted(const std::string& name) { return "'" + name + "'"; }

using file_ptr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Appends everything left in the file; false on a read error.
bool read_all(std::FILE* file, std::vector<unsigned char>& data)
{
    constexpr std::size_t STEP = 1 << 20;
    for (;;) {
        const std::size_t used = data.size();
        // Grows by a full step, then shrinks to what arrived. A short read means the end or an
        // error, which ferror tells apart; a file of exactly 1 MiB takes a second round that reads
        // nothing.
        data.resize(used + STEP);
        const std::size_t got = std::fread(data.data() + used, 1, STEP, file);
        data.resize(used + got);
        if (got < STEP) return std::ferror(file) == 0;
    }
}

}  // namespace

bool check_input_file(const std::string& name, std::string& why)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The type is checked before fopen, since opening a named pipe can block until a writer
    // appears. Links are followed, so a link to a regular file passes.
    const fs::file_status status = fs::status(name, ec);
    if (ec) {
        why = quoted(name) + " could not be opened (" + std::strerror(ec.value()) + ")";
        return false;
    }
    switch (status.type()) {
    case fs::file_type::regular: break;
    case fs::file_type::directory: why = quoted(name) + " is a directory"; return false;
    case fs::file_type::fifo: why = quoted(name) + " is a named pipe, not a file"; return false;
    case fs::file_type::block:
    case fs::file_type::character: why = quoted(name) + " is a device, not a file"; return false;
    case fs::file_type::socket: why = quoted(name) + " is a socket, not a file"; return false;
    default: why = quoted(name) + " is not a regular file"; return false;
    }
    file_ptr file(std::fopen(name.c_str(), "rb"), std::fclose);
    if (!file) {
        why = quoted(name) + " could not be opened (" + std::strerror(errno) + ")";
        return false;
    }
    // Reading one byte shows both that the file can be read and that it is not empty.
    if (std::fgetc(file.get()) == EOF) {
        why = std::ferror(file.get()) ? quoted(name) + " could not be read (" + std::strerror(errno) + ")"
                                      : quoted(name) + " is empty";
        return false;
    }
    return true;
}

bool read_input_file(const std::string& name, std::vector<unsigned char>& data, std::string& why)
{
    data.clear();
    if (name == "-") {
        // Must come before the first read, as text mode on Windows would alter the bytes.
        standard_streams::make_binary(stdin);
        if (!read_all(stdin, data)) {
            why = "standard input could not be read (" + std::string(std::strerror(errno)) + ")";
            return false;
        }
        if (data.empty()) {
            why = "standard input is empty";
            return false;
        }
        return true;
    }
    if (!check_input_file(name, why)) return false;
    // The file may have changed since the check, so opening, reading and emptiness are tested
    // again.
    file_ptr file(std::fopen(name.c_str(), "rb"), std::fclose);
    if (!file) {
        why = quoted(name) + " could not be opened (" + std::strerror(errno) + ")";
        return false;
    }
    if (!read_all(file.get(), data)) {
        why = quoted(name) + " could not be read (" + std::strerror(errno) + ")";
        return false;
    }
    if (data.empty()) {
        why = quoted(name) + " is empty";
        return false;
    }
    return true;
}
