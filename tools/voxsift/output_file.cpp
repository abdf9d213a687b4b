/*
 * Writes a command's output so that a regular file changes only by a rename at the very end. open
 * picks one of three routes: standard output, direct writing to a device or pipe, or a temporary
 * file beside the target; open_scratch takes the last without a target. write and flush keep their
 * first failure in write_error, which stops further writing and makes commit fail. Which of target
 * and temporary are set tells hand_over and commit the route taken, and abandon resets both.
 */
#include "tools/voxsift/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "tools/voxsift/input_file.h"
#include "tools/voxsift/standard_streams.h"

namespace fs = std::filesystem;

output_file::~output_file() { abandon(); }

// Needs shown_name set beforehand, as the failure message uses it. For out.wav, open passes the
// stem ".out.wav", and a seed of 42 gives ".out.wav.tmp-0000002a".
bool output_file::start_temporary(const std::string& folder, const std::string& stem, std::string& why)
{
    keep_writes_past_the_size_limit_failing();
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned int>(seed()));
        const std::string path = (fs::path(folder) / (stem + suffix)).string();
        file = create_new(path);
        if (file != nullptr) {
            temporary = path;
            rewritable = true;
            return true;
        }
        // Only a name already taken is worth another draw; any other error, such as a missing
        // folder, would come back each time.
        if (errno != EEXIST) break;
    }
    why = "could not create " + shown_name + " (" + std::strerror(errno) + ")";
    return false;
}

bool output_file::open(const std::string& name, std::string& why)
{
    // Reopening drops an output not yet committed. write_error is cleared separately because
    // abandon leaves it alone.
    abandon();
    write_error = 0;
    if (is_standard_output(name)) {
        shown_name = "standard output";
        standard_streams::make_binary(stdout);
        file = stdout;
        return true;
    }
    shown_name = "'" + name + "'";
    std::error_code ec;
    fs::path path(name);
    // A link is followed, so that the file it names gets the new contents, not the link.
    if (fs::is_symlink(path, ec)) {
        const fs::path resolved = fs::canonical(path, ec);
        if (!ec) path = resolved;
    }
    // A missing file is no error here: its status passes none of the tests below, so the code goes
    // straight on to the temporary file.
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
        why = shown_name + " is a directory";
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device or a pipe takes the bytes as they come; there is nothing to replace.
        file = std::fopen(path.string().c_str(), "wb");
        if (file == nullptr) {
            why = "could not create " + shown_name + " (" + std::strerror(errno) + ")";
            return false;
        }
        // With temporary left empty, commit has nothing to rename and hand_over gives this path
        // itself.
        target = path.string();
        return true;
    }
    if (fs::is_regular_file(status)) {
        // A file this process may not write is not replaced either; opening it to append changes nothing.
        std::FILE* probe = std::fopen(path.string().c_str(), "ab");
        if (probe == nullptr) {
            why = "could not create " + shown_name + " (" + std::strerror(errno) + ")";
            return false;
        }
        std::fclose(probe);
    }
    target = path.string();
    // A bare name such as out.wav has no parent path, hence ".". The temporary file shares the
    // target's folder because a rename cannot cross file systems.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (!start_temporary(folder.string(), "." + path.filename().string(), why)) return false;
    // The new file keeps the permissions of the one it replaces.
    if (fs::is_regular_file(status)) fs::permissions(temporary, status.permissions(), ec);
    return true;
}

bool output_file::open_scratch(std::string& why)
{
    abandon();
    write_error = 0;
    shown_name = "a temporary file";
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec);
    if (ec) {
        why = "could not create a temporary file (" + ec.message() + ")";
        return false;
    }
    return start_temporary(folder.string(), "voxsift", why);
}

bool output_file::write(const void* data, std::size_t size)
{
    if (file == nullptr || write_error != 0) return false;
    if (size == 0) return true;
    if (std::fwrite(data, 1, size, file) == size) return true;
    // Taken at once, before another library call can overwrite the error code.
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

bool output_file::reader_went_away() const { return write_error == EPIPE; }

std::string output_file::write_failure() const
{
    return write_error == 0 ? "" : "could not write " + shown_name + " (" + std::strerror(write_error) + ")";
}

// temporary stays set, so commit still renames it and abandon still removes it. With file null,
// write gives false from here on and commit skips its flush and close. For standard output both
// names are empty, and so is the result.
std::string output_file::hand_over()
{
    if (file != nullptr && file != stdout) std::fclose(file);
    if (file != stdout) file = nullptr;
    return temporary.empty() ? target : temporary;
}

bool output_file::commit(std::string& why)
{
    bool ok = write_error == 0;
    int code = write_error;
    if (file != nullptr) {
        // Buffered bytes may reach the system only now, so a full disk can first show here or at
        // the close. An earlier failure keeps its own code.
        if ((std::fflush(file) != 0 || std::ferror(file) != 0) && ok) {
            ok = false;
            code = errno != 0 ? errno : EIO;
        }
        if (file != stdout && std::fclose(file) != 0 && ok) {
            ok = false;
            code = errno;
        }
        file = nullptr;
    }
    // Comes after the close, since Windows refuses to rename a file that this stream still holds
    // open.
    if (ok && !temporary.empty() && !target.empty()) {
        std::error_code ec;
        fs::rename(temporary, target, ec);
        if (ec) {
            why = "could not write " + shown_name + " (" + ec.message() + ")";
            abandon();
            return false;
        }
        // The name now belongs to no file of ours; cleared, it gives the abandon below nothing to
        // remove.
        temporary.clear();
    }
    if (!ok) {
        why = "could not write " + shown_name + " (" + std::strerror(code) + ")";
        abandon();
        return false;
    }
    // A scratch file has no place to go: it is not kept.
    abandon();
    return true;
}

// Harmless when repeated, as each step checks or resets its own state. The close precedes the
// removal because Windows does not delete a file the stream holds open. write_error and shown_name
// survive, so write_failure still answers afterwards.
void output_file::abandon()
{
    if (file != nullptr && file != stdout) std::fclose(file);
    file = nullptr;
    if (!temporary.empty()) {
        std::error_code ec;
        fs::remove(temporary, ec);
        temporary.clear();
    }
    target.clear();
    rewritable = false;
}
