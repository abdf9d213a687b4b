#include "analysis/kit/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int input_file::open_descriptor(const std::string& name) { return ::open(name.c_str(), O_RDONLY | O_CLOEXEC); }

int input_file::standard_input_descriptor() { return STDIN_FILENO; }

long input_file::read_descriptor(int fd, void* buffer, std::uint32_t count) { return ::read(fd, buffer, count); }

long input_file::read_descriptor_at(int fd, void* buffer, std::uint32_t count, std::int64_t offset)
{
    return ::pread(fd, buffer, count, static_cast<off_t>(offset));
}

std::int64_t input_file::descriptor_length(int fd)
{
    struct stat facts;
    if (fstat(fd, &facts) != 0) return -1;
    return facts.st_size;
}

void input_file::close_descriptor(int fd) { ::close(fd); }
