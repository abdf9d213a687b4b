#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// A file a command writes its result to; "-" is standard output. A file is written to a
// temporary file beside it, which only a complete write renames into its place: a failed
// or cut-short write leaves the old file (or none) rather than half of a new one. An
// existing name that is no regular file (a device, a named pipe) is written directly.
class output_file {
public:
    output_file() = default;
    // An output not committed goes: its temporary file is removed.
    ~output_file();

    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // False with a sentence in why when the file cannot be created.
    bool open(const std::string& name, std::string& why);
    // A scratch file of the system's temporary folder, readable too, removed when it goes.
    bool open_scratch(std::string& why);

    std::FILE* get() const { return file; }
    // Standard output, or "'NAME'", as messages name the output.
    const std::string& shown() const { return shown_name; }
    // Whether the output can go back to its start and write there again.
    bool can_rewrite() const { return rewritable; }

    // Writes all the bytes; false once a write failed (the first failure's reason is kept).
    bool write(const void* data, std::size_t size);
    // Hands what is buffered to the system now; false as write.
    bool flush();
    // After write or flush gave false: whether the reader at the other end of a pipe had
    // closed it, an end of the output rather than a fault.
    bool reader_went_away() const;
    // After write gave false: "could not write NAME (reason)".
    std::string write_failure() const;
    // For a writer that makes the file itself by name: the path to write instead of the name.
    // The output's own stream is closed; commit then renames what the writer left there.
    std::string hand_over();

    // Flushes and closes, then puts the file in its place; false with a sentence in why
    // when anything was not written. Afterwards nothing is removed any more.
    bool commit(std::string& why);
    // Closes and removes the temporary file: the old file, if any, stays as it was.
    void abandon();

    static bool is_standard_output(const std::string& name) { return name == "-"; }

    // From here on a write to a pipe whose reader has gone fails instead of ending the
    // process, for a command that has more than that output to save.
    static void keep_writes_to_a_closed_pipe_failing();

private:
    // A new file that did not exist before, open for writing and reading; null with errno.
    static std::FILE* create_new(const std::string& path);
    // From here on a write beyond the process's file size limit fails instead of ending the process.
    static void keep_writes_past_the_size_limit_failing();
    // Why the stream's last write failed, as an errno value; a pipe closed by its reader is
    // EPIPE on every system.
    static int failed_write_error();

    bool start_temporary(const std::string& folder, const std::string& stem, std::string& why);

    std::FILE* file = nullptr;
    std::string target;     // where the output goes; empty for standard output and scratch files
    std::string temporary;  // the file written, when it is not the target itself
    std::string shown_name;
    bool rewritable = false;
    int write_error = 0;
};
