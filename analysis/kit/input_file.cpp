/*
 * Opens one input and reads it through the platform's descriptor functions. read and seek_position
 * share position and move it forward, while read_at works from the offset it is given and leaves
 * position alone. Both kinds of read store a failure's errno in read_error, after which neither
 * reads again, and check_read turns it into a sentence. close gives back only a descriptor that
 * open obtained by name.
 */
#include "analysis/kit/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

namespace {

std::string quoted(const std::string& name) { return "'" + name + "'"; }

}  // namespace

input_file::~input_file() { close(); }

std::string input_file::not_a_file(const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // status follows symbolic links, so a link to a regular file passes as one.
    switch (fs::status(name, ec).type()) {
    case fs::file_type::directory: return quoted(name) + " is a directory";
    case fs::file_type::fifo: return quoted(name) + " is a named pipe, not a file";
    case fs::file_type::block:
    case fs::file_type::character: return quoted(name) + " is a device, not a file";
    case fs::file_type::socket: return quoted(name) + " is a socket, not a file";
    case fs::file_type::regular:
    case fs::file_type::not_found:
    // No sentence for a name that does not exist: an output may still have to be created, and open
    // reports a missing input with the system's reason.
    case fs::file_type::none: return "";
    default: return quoted(name) + " is not a regular file";
    }
}

bool input_file::open(const std::string& name, std::string& why)
{
    close();
    if (name == "-") {
        shown_name = "standard input";
        descriptor = standard_input_descriptor();
        // Standard input belongs to the process, so close must forget the descriptor without
        // closing it.
        owned = false;
        file = false;
        length = std::numeric_limits<std::int64_t>::max();
        return true;
    }
    shown_name = quoted(name);
    std::error_code ec;
    const bool found = std::filesystem::status(name, ec).type() != std::filesystem::file_type::none;
    if (ec || !found) {
        why = shown_name + " could not be opened (" + std::strerror(ec.value()) + ")";
        return false;
    }
    if (const std::string problem = not_a_file(name); !problem.empty()) {
        why = problem;
        return false;
    }
    descriptor = open_descriptor(name);
    if (descriptor < 0) {
        why = shown_name + " could not be opened (" + std::strerror(errno) + ")";
        return false;
    }
    owned = true;
    file = true;
    length = descriptor_length(descriptor);
    if (length < 0) {
        // The sentence is built before close, which could change errno.
        why = shown_name + " could not be read (" + std::strerror(errno) + ")";
        close();
        return false;
    }
    if (length == 0) {
        why = shown_name + " is empty";
        close();
        return false;
    }
    return true;
}

std::uint32_t input_file::read(void* buffer, std::uint32_t count)
{
    if (descriptor < 0 || count == 0 || read_error.load() != 0) return 0;
    for (;;) {
        const long got = read_descriptor(descriptor, buffer, count);
        if (got >= 0) {
            position += got;
            return static_cast<std::uint32_t>(got);
        }
        // A read interrupted by a signal is tried again; any other error is kept, so that the 0
        // returned here can be told from the end of the input.
        if (errno != EINTR) {
            read_error = errno;
            return 0;
        }
    }
}

std::size_t input_file::read_at(std::int64_t offset, void* buffer, std::size_t count)
{
    unsigned char* to = static_cast<unsigned char*>(buffer);
    std::size_t total = 0;
    while (descriptor >= 0 && total < count && read_error == 0) {
        // At most 1 GiB a read, so that the count fits 32 bits and the result fits a long even
        // where that is 32 bits wide; a request for 3 GiB takes at least three rounds.
        const std::size_t step = std::min<std::size_t>(count - total, 1u << 30);
        const long got = read_descriptor_at(descriptor, to + total, static_cast<std::uint32_t>(step),
                                            offset + static_cast<std::int64_t>(total));
        // The end of the file: the caller gets the shorter total, and no error is stored.
        if (got == 0) break;
        if (got > 0) {
            total += static_cast<std::size_t>(got);
        } else if (errno != EINTR) {
            // Ends this loop through its condition, and stops reads on other threads at their next
            // check.
            read_error = errno;
        }
    }
    return total;
}

bool input_file::check_read(std::string& why) const
{
    if (read_error == 0) return true;
    why = shown_name + " could not be read (" + std::strerror(read_error.load()) + ")";
    return false;
}

std::int64_t input_file::get_length() { return length; }

std::int64_t input_file::seek_position(e_seek_origin origin, std::int64_t offset)
{
    // Forward only, by reading: a pipe cannot go back, and the header's skips are short.
    std::int64_t target = -1;
    if (origin == seek_begin) target = offset;
    if (origin == seek_current) target = position + offset;
    // A backward target is refused by returning the unchanged position. An origin other than the
    // two above leaves target at -1 and ends here too.
    if (target < position) return position;
    unsigned char scrap[16384];
    while (position < target) {
        const std::int64_t step = std::min<std::int64_t>(target - position, sizeof scrap);
        // Moving from 0 to 40000 asks for 16384, 16384 and 7232 bytes when each read is filled. At
        // the end or on an error the position stays short of the target, so a caller must compare
        // what is returned.
        if (read(scrap, static_cast<std::uint32_t>(step)) == 0) break;
    }
    return position;
}

void input_file::close()
{
    if (descriptor >= 0 && owned) close_descriptor(descriptor);
    // Makes a second close do nothing, as when the destructor follows an explicit one.
    descriptor = -1;
    owned = false;
}
