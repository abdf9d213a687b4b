#include "tools/voxsift/input_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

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

std::int64_t input_file::descriptor_length(int fd)
{
    struct _stat64 facts;
    if (_fstat64(fd, &facts) != 0) return -1;
    return facts.st_size;
}

void input_file::close_descriptor(int fd) { _close(fd); }
