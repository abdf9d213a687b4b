#include "analysis/kit/output_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the name in the folder is now, and whether it is still the open file: 0, or an
// errno value for a name that leads nowhere.
int check_name(int folder, const std::string& name, std::FILE* file, bool& same)
{
    struct stat named, opened;
    if (fstat(fileno(file), &opened) != 0 || fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    same = named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    return 0;
}

}  // namespace

bool output_file::hold_folder(const std::string& path)
{
    release_folder();
    folder = path;
    // O_PATH: a folder one may write and search but not list serves as well.
    folder_handle = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return folder_handle >= 0;
}

bool output_file::create_temporary(const std::string& name)
{
    // O_EXCL and O_NOFOLLOW: a new file, never one that was there or a link planted there.
    const int fd = ::openat(folder_handle, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    file = fdopen(fd, "w+b");
    if (file != nullptr) return true;
    const int error = errno;
    ::unlinkat(folder_handle, name.c_str(), 0);
    ::close(fd);
    errno = error;
    return false;
}

bool output_file::may_replace(const std::string& name)
{
    // Opened, not created or truncated; a link there now is not followed.
    const int fd = ::openat(folder_handle, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == ENOENT;
}

int output_file::put_in_place()
{
    bool same = false;
    if (const int error = check_name(folder_handle, temporary_name, file, same); error != 0) return error;
    if (!same) return TEMPORARY_REPLACED;
    const char* from = temporary_name.c_str();
    const char* to = target_name.c_str();
    const auto landed = [&] { return check_name(folder_handle, target_name, file, same) == 0 && same; };
    // Exchanged rather than renamed, so that what lands at the target is looked at and taken
    // back when it is not the file written: a name swapped for someone's link between the
    // look above and the rename does not stay in the output's place. A rename replaces
    // whatever has the target's name, a link too, and writes through nothing.
    if (renameat2(folder_handle, from, folder_handle, to, RENAME_EXCHANGE) == 0) {
        if (!landed()) {
            renameat2(folder_handle, from, folder_handle, to, RENAME_EXCHANGE);
            return TEMPORARY_REPLACED;
        }
        // The old file, under the temporary name now.
        ::unlinkat(folder_handle, from, 0);
        return 0;
    }
    if (errno == ENOENT) {
        // Nothing has the target's name yet.
        if (renameat2(folder_handle, from, folder_handle, to, RENAME_NOREPLACE) != 0) return errno;
        if (landed()) return 0;
        renameat2(folder_handle, to, folder_handle, from, RENAME_NOREPLACE);
        return TEMPORARY_REPLACED;
    }
    if (errno != EINVAL) return errno;
    // A file system without exchanges: the rename right after the look.
    return ::renameat(folder_handle, from, folder_handle, to) == 0 ? 0 : errno;
}

void output_file::remove_temporary()
{
    // Someone else's file under that name stays.
    bool same = false;
    if (file != nullptr && check_name(folder_handle, temporary_name, file, same) == 0 && same)
        ::unlinkat(folder_handle, temporary_name.c_str(), 0);
}

void output_file::release_folder()
{
    if (folder_handle >= 0) ::close(folder_handle);
    folder_handle = -1;
}

void output_file::keep_permissions(unsigned int mode)
{
    if (file != nullptr) fchmod(fileno(file), static_cast<mode_t>(mode));
}

std::FILE* output_file::open_existing(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat facts;
    // A regular file put there meanwhile is not written over from its start.
    if (fstat(fd, &facts) != 0 || S_ISREG(facts.st_mode)) {
        ::close(fd);
        errno = EEXIST;
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) ::close(fd);
    return file;
}

bool output_file::link_may_be_followed(const std::string& link, const std::string& folder)
{
    struct stat link_facts, folder_facts;
    // A link gone meanwhile, or a folder that cannot be looked at, is left to what follows.
    if (lstat(link.c_str(), &link_facts) != 0 || stat(folder.c_str(), &folder_facts) != 0) return true;
    const bool shared = (folder_facts.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link_facts.st_uid == geteuid() || link_facts.st_uid == folder_facts.st_uid;
}

// SIGXFSZ would end the process with its temporary file left behind; ignored, the write
// fails with EFBIG, which is reported and cleaned up like any other failed write.
void output_file::keep_writes_past_the_size_limit_failing() { signal(SIGXFSZ, SIG_IGN); }

// Ignored, SIGPIPE becomes EPIPE from the write.
void output_file::keep_writes_to_a_closed_pipe_failing() { signal(SIGPIPE, SIG_IGN); }

int output_file::failed_write_error() { return errno != 0 ? errno : EIO; }

bool output_file::takes_at_once(std::size_t size) const
{
    if (file == nullptr) return false;
    const int fd = fileno(file);
    struct stat status;
    if (fstat(fd, &status) != 0) return false;
    if (S_ISREG(status.st_mode)) return true;
    // Room in a pipe is told for writes up to PIPE_BUF, which the system takes whole or waits for.
    pollfd ready = {fd, POLLOUT, 0};
    return size <= PIPE_BUF && poll(&ready, 1, 0) == 1 && (ready.revents & POLLOUT) != 0;
}
