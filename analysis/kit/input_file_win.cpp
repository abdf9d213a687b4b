#include "analysis/kit/input_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

int input_file::open_descriptor(const std::string& name)
{
    return _open(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int input_file::standard_input_descriptor()
{
    // Binary, so that no CR LF is folded and no Ctrl-Z ends the samples.
    const int fd = _fileno(stdin);
    _setmode(fd, _O_BINARY);
    return fd;
}

long input_file::read_descriptor(int fd, void* buffer, std::uint32_t count)
{
    // The C runtime takes an int count; a pipe hands over what it holds.
    return _read(fd, buffer, count > 0x40000000u ? 0x40000000u : count);
}

long input_file::read_descriptor_at(int fd, void* buffer, std::uint32_t count, std::int64_t offset)
{
    // The offset travels with the call; the handle's own position is not used for files.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    if (ReadFile(handle, buffer, count, &got, &at)) return static_cast<long>(got);
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
}

std::int64_t input_file::descriptor_length(int fd)
{
    struct _stat64 facts;
    if (_fstat64(fd, &facts) != 0) return -1;
    return facts.st_size;
}

void input_file::close_descriptor(int fd) { _close(fd); }
