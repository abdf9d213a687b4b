#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "common/io/file_stream.h"
#include "common/io/file_stream_impl.h"

static_assert(sizeof(off_t) == 8, "file streams need 64-bit file offsets");

namespace {

int descriptor(std::intptr_t handle) { return static_cast<int>(handle); }

// A call interrupted by a signal before it did anything is made again; nothing else is retried.
template <typename call>
auto unless_interrupted(call system_call)
{
    auto result = system_call();
    while (result < 0 && errno == EINTR) result = system_call();
    return result;
}

// Share-read among our own streams: a reader takes a shared lock on the whole file, a
// writer an exclusive one, so a file has many readers or one writer, and an opener
// that conflicts fails as a sharing violation would. Open file description locks
// belong to the descriptor, not the process, so two streams of one process conflict too.
// Where the file system has no such locks the file is used without them.
bool lock_whole_file(int fd, bool exclusive)
{
    struct flock lock = {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end, however far the file grows
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    return errno != EAGAIN && errno != EACCES;
}

}  // namespace

std::intptr_t file_stream_impl::open_handle(const std::string& path, e_open_mode mode)
{
    // The truncation of create waits for the lock, so that a file another stream
    // is reading is never emptied by an opener that then fails. Opened without
    // blocking, so that a FIFO without a peer cannot hold the caller; the flag goes
    // again once the file is known to be a regular one.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
    case open_create:
    case open_append:
        flags |= O_WRONLY | O_CREAT;
        break;
    case open_read:
        flags |= O_RDONLY;
        break;
    }
    const int fd = unless_interrupted([&] { return ::open(path.c_str(), flags, 0666); });
    if (fd < 0) return INVALID_HANDLE;

    struct stat info;
    // Only a regular file is a file to stream: a directory, FIFO, socket or device is refused.
    const bool usable = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 &&
                        lock_whole_file(fd, mode != open_read) && (mode != open_create || ftruncate(fd, 0) == 0);
    if (!usable) {
        ::close(fd);
        return INVALID_HANDLE;
    }
    if (mode == open_append) lseek(fd, 0, SEEK_END);  // as on Windows, the result is not examined
    return fd;
}

void file_stream_impl::close_handle(std::intptr_t handle)
{
    // The descriptor is gone after close() even when it reports EINTR; never retry.
    ::close(descriptor(handle));
}

bool file_stream_impl::query_size(std::int64_t& size) const
{
    struct stat info;
    if (fstat(descriptor(handle), &info) != 0) return false;
    size = info.st_size;
    return true;
}

bool file_stream_impl::query_position(std::int64_t& position) const
{
    const off_t at = lseek(descriptor(handle), 0, SEEK_CUR);
    if (at < 0) return false;
    position = at;
    return true;
}

bool file_stream_impl::move(e_seek_origin from, std::int64_t offset)
{
    const int whence = from == seek_begin ? SEEK_SET : from == seek_current ? SEEK_CUR : SEEK_END;
    return lseek(descriptor(handle), offset, whence) >= 0;
}

bool file_stream_impl::set_end_here()
{
    std::int64_t position = 0;
    if (!query_position(position)) return false;
    return unless_interrupted([&] { return ftruncate(descriptor(handle), position); }) == 0;
}

std::uint32_t file_stream_impl::write(const void* data, std::uint32_t count)
{
    // One system call, as the stream promises: a short write is not completed.
    const size_t chunk = static_cast<size_t>(std::min<std::uint64_t>(count, SSIZE_MAX));
    const ssize_t written = unless_interrupted([&] { return ::write(descriptor(handle), data, chunk); });
    return written < 0 ? 0 : static_cast<std::uint32_t>(written);
}

std::uint32_t file_stream_impl::read(void* buffer, std::uint32_t count)
{
    const size_t chunk = static_cast<size_t>(std::min<std::uint64_t>(count, SSIZE_MAX));
    const ssize_t got = unless_interrupted([&] { return ::read(descriptor(handle), buffer, chunk); });
    return got < 0 ? 0 : static_cast<std::uint32_t>(got);
}
