#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/io/stream_base.h"

// One input of a command, opened once: a file by name, or standard input for "-". It is
// the stream the WAV library reads a header from and the source of the samples after it,
// so a pipe serves as well as a file. Functions that can fail return false and leave one
// sentence naming the input and the reason in `why`.
class input_file : public stream_base {
public:
    input_file() = default;
    ~input_file() override;

    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;

    // A file must be a regular one holding at least one byte: a directory, named pipe, device
    // or socket is refused by name before it is opened (reading those would block or mislead).
    bool open(const std::string& name, std::string& why);

    // Standard input, or "'NAME'", as messages name the input.
    const std::string& shown() const { return shown_name; }
    // Whether the input is a file whose length was known when it was opened (not standard input).
    bool is_file() const { return file; }

    // What has arrived, up to count bytes: it waits only while nothing has come yet, so a
    // pipe's bytes are handed on as they arrive. 0 at the end or after a read error.
    std::uint32_t read(void* buffer, std::uint32_t count) override;
    // A file's bytes from `offset` on, up to count, fewer only at its end or on an error; it
    // leaves the position alone, so threads may each read a part of the file at once.
    std::size_t read_at(std::int64_t offset, void* buffer, std::size_t count);
    // After a read gave 0: false with the reason when it was an error, not the end.
    bool check_read(std::string& why) const;

    // The file's length (the largest value for standard input, whose end is not known
    // before it comes), the bytes read so far, and forward seeks, which read past the bytes
    // skipped. It writes nothing.
    std::int64_t get_length() override;
    std::int64_t get_position() override { return position; }
    std::int64_t seek_position(e_seek_origin origin, std::int64_t offset) override;
    void close() override;
    std::int64_t set_length(std::int64_t) override { return -1; }
    std::uint32_t write(const void*, std::uint32_t) override { return 0; }

    // The sentence for a name that is not a regular file, or empty; for outputs as well.
    static std::string not_a_file(const std::string& name);

private:
    // The operating system's side: a descriptor opened for reading, one read that returns
    // what has arrived, the length of an open file; -1 with errno on failure.
    static int open_descriptor(const std::string& name);
    static int standard_input_descriptor();
    static long read_descriptor(int descriptor, void* buffer, std::uint32_t count);
    static long read_descriptor_at(int descriptor, void* buffer, std::uint32_t count, std::int64_t offset);
    static std::int64_t descriptor_length(int descriptor);
    static void close_descriptor(int descriptor);

    int descriptor = -1;
    bool owned = false;
    bool file = false;
    std::int64_t length = 0;
    std::int64_t position = 0;
    std::atomic<int> read_error{0};  // errno of a failed read
    std::string shown_name;
};
