#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A file a command writes its result to; "-" is standard output. A file is written to a
// temporary file beside it, which only a complete write renames into its place: a failed
// or cut-short write leaves the old file (or none) rather than half of a new one. The
// temporary file is made new (never one that was there, nor through a link) and is
// written, renamed and removed through what was opened, never looked up by its name
// again, so nobody who may write the folder can redirect it. An existing name that is no
// regular file (a device, a named pipe) is written directly.
//
// A link at the output is followed, so that the file it names gets the new contents, but
// only where the system's rule for links in shared folders would follow it: a link in a
// folder that everyone may write and that has the sticky bit (/tmp) is followed only when
// it belongs to this user or to the folder's owner.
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
    // Where the bytes are until the commit: the temporary file beside the output, as a path
    // from the output's folder as named; empty for standard output, a device or a pipe.
    std::string temporary_path() const;

    // Writes all the bytes; false once a write failed (the first failure's reason is kept).
    bool write(const void* data, std::size_t size);
    // Hands what is buffered to the system now; false as write.
    bool flush();
    // For an output that can be rewritten: the next write goes to `offset` bytes from the
    // start; false as write.
    bool seek_to(std::int64_t offset);
    // The same to its end, however long it is.
    bool seek_to_end();
    // Whether a write of `size` bytes, with nothing buffered before it, would be taken at once
    // rather than wait for a reader: a regular file, or a pipe or terminal with that much room
    // now. False where the system cannot tell.
    bool takes_at_once(std::size_t size) const;
    // After write or flush gave false: whether the reader at the other end of a pipe had
    // closed it, an end of the output rather than a fault.
    bool reader_went_away() const;
    // After write gave false: "could not write NAME (reason)".
    std::string write_failure() const;

    // Flushes, puts the file in its place and closes it; false with a sentence in why
    // when anything was not written. Afterwards nothing is removed any more.
    bool commit(std::string& why);
    // Closes and removes the temporary file: the old file, if any, stays as it was.
    void abandon();
    // Closes the temporary file and leaves it where it is, for what it holds of a write that
    // failed; the output stays as it was.
    void leave_temporary();

    static bool is_standard_output(const std::string& name) { return name == "-"; }

    // From here on a write to a pipe whose reader has gone fails instead of ending the
    // process, for a command that has more than that output to save.
    static void keep_writes_to_a_closed_pipe_failing();

private:
    // What put_in_place gives when the temporary file's name no longer leads to the file
    // written: someone who may write the folder replaced it.
    static constexpr int TEMPORARY_REPLACED = -1;

    // The platform's side. Each false or null result leaves the reason in errno.
    // Keeps the folder the output goes into open, so that its names are found in it.
    bool hold_folder(const std::string& path);
    // A new file of that name in the held folder, open for writing and reading.
    bool create_temporary(const std::string& name);
    // Whether the existing file of that name in the held folder may be written (a missing one may).
    bool may_replace(const std::string& name);
    // Renames the temporary file onto the target through what is held: 0, an errno value
    // or TEMPORARY_REPLACED.
    int put_in_place();
    // Removes the temporary file while it is still the one written; the stream stays open.
    void remove_temporary();
    void release_folder();
    // The new file gets the permission bits of the one it replaces.
    void keep_permissions(unsigned int mode);
    // A device or named pipe that exists, opened for writing without truncating it.
    static std::FILE* open_existing(const std::string& path);
    // The system's rule for links in shared folders: whether the link, which lies in that
    // folder, may be followed by this process.
    static bool link_may_be_followed(const std::string& link, const std::string& folder);
    // From here on a write beyond the process's file size limit fails instead of ending the process.
    static void keep_writes_past_the_size_limit_failing();
    // Why the stream's last write failed, as an errno value; a pipe closed by its reader is
    // EPIPE on every system.
    static int failed_write_error();

    // Where the name leads, through each link at its end in turn; false with why for a
    // link the rule above does not follow.
    bool follow_links(const std::string& name, std::string& path, std::string& why) const;
    bool start_temporary(const std::string& stem, std::string& why);
    // fseek's move, after a flush; false as write.
    bool move(long offset, int origin);
    std::string failure(const char* what, int code) const;

    std::FILE* file = nullptr;
    std::string folder;          // where the temporary file is made
    std::string temporary_name;  // its name there, while it is ours to remove
    std::string target_name;     // the name it takes at the end; empty for a scratch file
    int folder_handle = -1;      // the held folder, where the system can hold one
    std::string shown_name;
    bool rewritable = false;
    int write_error = 0;
};
