#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// A stream that cannot seek (a pipe, standard input) shown to libsndfile's virtual I/O,
// which takes every input for a file it may seek in. While libsndfile opens the input it
// keeps every byte read, so the parsers may go back to the header and the start of the
// audio; a seek past what has come (the WAV parser skipping the data chunk to look for
// chunks after it) reads as the end there instead of waiting for the whole stream, so
// that parser stops at the data, as with a pipe of its own. Once opened, reading is
// sequential: a forward seek reads and drops the bytes, and only the last WINDOW bytes are
// kept for a short step back. The length is unknown (the largest count).
class byte_stream_window {
public:
    // Reads up to `count` bytes into `to`; 0 at the end, -1 on a failure.
    using reader = std::function<long long(unsigned char* to, std::size_t count)>;
    static constexpr std::size_t WINDOW = 64 * 1024;

    explicit byte_stream_window(reader read_bytes) : read_bytes(std::move(read_bytes)) {}

    // libsndfile has opened the input: from now on the bytes behind may go.
    void opened() { opening = false; }
    bool failed() const { return broken; }

    std::int64_t length() const;
    std::int64_t seek(std::int64_t offset, int whence);
    std::int64_t tell() const { return position; }
    std::int64_t read(void* to, std::int64_t count);

private:
    bool fill_to(std::int64_t end);
    void forget_behind();

    reader read_bytes;
    std::vector<unsigned char> kept;  // the bytes from `first` on
    std::int64_t first = 0;
    std::int64_t position = 0;
    bool opening = true;
    bool at_end = false;
    bool broken = false;
};
