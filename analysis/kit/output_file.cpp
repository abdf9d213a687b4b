/*
 * Writes a command's result so that a regular file at the output name is replaced only by complete
 * bytes. open takes one of three routes: standard output, an existing device or pipe opened
 * directly, or a new temporary file in the target's folder; open_scratch makes a temporary file
 * without a target. write, flush and the seeks share write_error, which keeps the first failure
 * and makes the later ones fail until the next open. commit flushes, puts the file in place and
 * then runs abandon, which clears the state that a next open starts from.
 */
#include "analysis/kit/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>

#include "analysis/kit/standard_streams.h"

namespace fs = std::filesystem;

namespace {

// As the system gives up on a path (ELOOP).
constexpr int MAX_LINKS = 40;

std::string quoted(const std::string& name) { return "'" + name + "'"; }

}  // namespace

output_file::~output_file() { abandon(); }

std::string output_file::failure(const char* what, int code) const
{
    // TEMPORARY_REPLACED is -1 and no errno value, so strerror has no text for it.
    const char* reason = code == TEMPORARY_REPLACED ? "its temporary file was replaced by someone else"
                                                    : std::strerror(code);
    return std::string(what) + " " + shown_name + " (" + reason + ")";
}

// Walks one link per turn and leaves the first name that is no link in path; a name that does not
// exist counts as such, so a dangling link gives the file it would create. Only the last component
// is resolved here, up to MAX_LINKS times.
bool output_file::follow_links(const std::string& name, std::string& path, std::string& why) const
{
    fs::path at(name);
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec))) {
            path = at.string();
            return true;
        }
        // A bare name such as "out.csv" has no parent path; its folder is the current one.
        const fs::path folder_of_link = at.has_parent_path() ? at.parent_path() : fs::path(".");
        if (!link_may_be_followed(at.string(), folder_of_link.string())) {
            const std::string link = at.string() == name ? shown_name + " is" : shown_name + " leads to " + quoted(at.string()) + ",";
            why = link + " a link that another user made in a folder everyone may write to; such a link is not followed";
            return false;
        }
        const fs::path next = fs::read_symlink(at, ec);
        // Gone meanwhile: the name is taken as it is now.
        if (ec) {
            path = at.string();
            return true;
        }
        // A relative link counts from the folder that holds it: /tmp/a pointing to b leads to
        // /tmp/b.
        at = next.is_absolute() ? next : folder_of_link / next;
    }
    why = failure("could not create", ELOOP);
    return false;
}

bool output_file::start_temporary(const std::string& stem, std::string& why)
{
    keep_writes_past_the_size_limit_failing();
    std::random_device seed;
    // Only a name already taken is worth another random suffix; any other error would come back
    // for each name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned int>(seed()));
        if (create_temporary(stem + suffix)) {
            // Set only after the creation succeeded, so that abandon never tries to remove a file
            // that was not made here.
            temporary_name = stem + suffix;
            rewritable = true;
            return true;
        }
        if (errno != EEXIST) break;
    }
    // The sentence is built before the folder is released, as closing the handle could change
    // errno.
    why = failure("could not create", errno);
    release_folder();
    return false;
}

bool output_file::open(const std::string& name, std::string& why)
{
    // The object may be used again: an earlier output that was not committed is dropped first.
    abandon();
    write_error = 0;
    if (is_standard_output(name)) {
        shown_name = "standard output";
        standard_streams::make_binary(stdout);
        file = stdout;
        return true;
    }
    shown_name = quoted(name);
    std::string path;
    if (!follow_links(name, path, why)) return false;
    std::error_code ec;
    // Through the system: a device may be reached through a link it alone can read.
    const fs::file_status status = fs::status(name, ec);
    if (fs::is_directory(status)) {
        why = shown_name + " is a directory";
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device or a pipe takes the bytes as they come; there is nothing to replace.
        file = open_existing(name);
        if (file == nullptr) why = failure("could not create", errno);
        return file != nullptr;
    }
    const fs::path at(path);
    // The folder is that of the resolved path, not of the name given, so the temporary file lies
    // beside the file it replaces and can be renamed onto it.
    if (!hold_folder(at.has_parent_path() ? at.parent_path().string() : ".")) {
        why = failure("could not create", errno);
        return false;
    }
    // A file this process may not write is not replaced either.
    if (!may_replace(at.filename().string())) {
        why = failure("could not create", errno);
        release_folder();
        return false;
    }
    // For out.csv the temporary name is like .out.csv.tmp-0012abcd.
    if (!start_temporary("." + at.filename().string(), why)) return false;
    target_name = at.filename().string();
    if (fs::is_regular_file(status)) keep_permissions(static_cast<unsigned int>(status.permissions() & fs::perms::all));
    return true;
}

bool output_file::open_scratch(std::string& why)
{
    abandon();
    write_error = 0;
    shown_name = "a temporary file";
    std::error_code ec;
    const fs::path scratch_folder = fs::temp_directory_path(ec);
    if (ec) {
        why = "could not create a temporary file (" + ec.message() + ")";
        return false;
    }
    if (!hold_folder(scratch_folder.string())) {
        why = failure("could not create", errno);
        return false;
    }
    // target_name stays empty after abandon, which is how commit knows a scratch file and does not
    // rename it.
    return start_temporary("voxsift", why);
}

std::string output_file::temporary_path() const
{
    if (temporary_name.empty() || target_name.empty()) return "";
    return folder == "." ? temporary_name : (fs::path(folder) / temporary_name).string();
}

bool output_file::write(const void* data, std::size_t size)
{
    if (file == nullptr || write_error != 0) return false;
    if (size == 0) return true;
    if (std::fwrite(data, 1, size, file) == size) return true;
    // Read straight after the failed call, before anything else can change errno.
    write_error = failed_write_error();
    return false;
}

bool output_file::flush()
{
    if (file == nullptr || write_error != 0) return false;
    if (std::fflush(file) == 0) return true;
    write_error = failed_write_error();
    return false;
}

bool output_file::seek_to(std::int64_t offset)
{
    // fseek takes a long: where that has 32 bits, an offset of 2147483648 is refused with
    // EOVERFLOW instead of being cut to a wrong position.
    if (offset >= 0 && offset <= std::numeric_limits<long>::max()) return move(static_cast<long>(offset), SEEK_SET);
    if (write_error == 0) write_error = EOVERFLOW;
    return false;
}

bool output_file::seek_to_end() { return move(0, SEEK_END); }

bool output_file::move(long offset, int origin)
{
    // Standard output, devices and pipes get ESPIPE; flush then sees the error and returns false
    // before fseek is reached.
    if (!rewritable && write_error == 0) write_error = ESPIPE;
    // Flushed first, so that a write the move would hand to the system has its reason kept.
    if (!flush()) return false;
    if (std::fseek(file, offset, origin) == 0) return true;
    write_error = errno != 0 ? errno : EIO;
    return false;
}

bool output_file::reader_went_away() const { return write_error == EPIPE; }

std::string output_file::write_failure() const { return write_error == 0 ? "" : failure("could not write", write_error); }

bool output_file::commit(std::string& why)
{
    int code = write_error;
    // ferror also catches a failure the stream met earlier, even when this last flush succeeds.
    if (file != nullptr && code == 0 && (std::fflush(file) != 0 || std::ferror(file) != 0))
        code = failed_write_error();
    // Renamed while it is still open: the name that goes into place is the file written.
    if (code == 0 && !target_name.empty()) {
        code = put_in_place();
        // The name now belongs to the finished output; cleared, it keeps abandon from removing
        // anything and lets the close below happen.
        if (code == 0) temporary_name.clear();
    }
    // A scratch file has no place to go: abandon removes it.
    if (code == 0 && file != nullptr && file != stdout && temporary_name.empty()) {
        // Closed here rather than in abandon, which ignores what fclose returns.
        if (std::fclose(file) != 0) code = errno != 0 ? errno : EIO;
        file = nullptr;
    }
    if (code != 0) why = failure("could not write", code);
    abandon();
    return code == 0;
}

void output_file::leave_temporary()
{
    // Without a name abandon only closes the file. temporary_path is empty from here on, so a
    // caller that wants to report the path asks for it first.
    temporary_name.clear();
    abandon();
}

void output_file::abandon()
{
    // Removed while the stream and the folder are still open, since the removal works through
    // them. write_error and shown_name are left alone, so write_failure can still be asked
    // afterwards.
    if (!temporary_name.empty()) remove_temporary();
    temporary_name.clear();
    if (file != nullptr && file != stdout) std::fclose(file);
    file = nullptr;
    release_folder();
    target_name.clear();
    rewritable = false;
}
