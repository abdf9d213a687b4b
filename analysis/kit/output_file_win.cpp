#include "analysis/kit/output_file.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <io.h>

namespace {

// The C runtime's reading of the system's codes that a file's creation, rename or removal gives.
int errno_of(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    default: return EIO;
    }
}

HANDLE handle_of(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

}  // namespace

// Windows names files through the folder's path; what the held folder gives on POSIX, the
// open handle gives here: others may not rename or remove the file while it is open.
bool output_file::hold_folder(const std::string& path)
{
    folder = path;
    return true;
}

bool output_file::create_temporary(const std::string& name)
{
    const std::string path = (std::filesystem::path(folder) / name).string();
    // CREATE_NEW: a new file, never one that was there. DELETE access renames and removes
    // it through this handle; others may read it, nothing more.
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    file = fd < 0 ? nullptr : _fdopen(fd, "w+b");
    if (file != nullptr) return true;
    // Not kept: gone once closed.
    FILE_DISPOSITION_INFO gone = {TRUE};
    SetFileInformationByHandle(handle, FileDispositionInfo, &gone, sizeof gone);
    if (fd >= 0)
        _close(fd);
    else
        CloseHandle(handle);
    errno = EMFILE;
    return false;
}

bool output_file::may_replace(const std::string& name)
{
    const std::string path = (std::filesystem::path(folder) / name).string();
    const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return true;
    }
    const DWORD code = GetLastError();
    errno = errno_of(code);
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

int output_file::put_in_place()
{
    std::error_code ec;
    const std::string target = std::filesystem::absolute(std::filesystem::path(folder) / target_name, ec).string();
    const int length = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, nullptr, 0);
    if (ec || length <= 0) return ENOENT;
    // The rename of the open file itself, onto whatever has the target's name.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + sizeof(WCHAR) * static_cast<std::size_t>(length));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(sizeof(WCHAR) * static_cast<std::size_t>(length - 1));
    MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, info->FileName, length);
    if (!SetFileInformationByHandle(handle_of(file), FileRenameInfo, info, static_cast<DWORD>(buffer.size())))
        return errno_of(GetLastError());
    return 0;
}

void output_file::remove_temporary()
{
    if (file == nullptr) return;
    // Gone once closed, whatever name it has by then.
    FILE_DISPOSITION_INFO gone = {TRUE};
    SetFileInformationByHandle(handle_of(file), FileDispositionInfo, &gone, sizeof gone);
}

void output_file::release_folder() { folder_handle = -1; }

// The permissions of a file Windows lets this process write are those a new one gets.
void output_file::keep_permissions(unsigned int) {}

std::FILE* output_file::open_existing(const std::string& path)
{
    const int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return nullptr;
    // A file on disk put there meanwhile is not written over from its start.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_DISK) {
        _close(fd);
        errno = EEXIST;
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) _close(fd);
    return file;
}

// Windows has no folders shared with a sticky bit: a link is followed as the system follows it.
bool output_file::link_may_be_followed(const std::string&, const std::string&) { return true; }

// Windows has no file size limit that ends a process.
void output_file::keep_writes_past_the_size_limit_failing() {}

// A write to a closed pipe fails there already.
void output_file::keep_writes_to_a_closed_pipe_failing() {}

// The C runtime gives EINVAL for a pipe whose reader has gone; the system's own code tells
// it apart (ERROR_NO_DATA from a pipe of Windows, ERROR_PIPE_NOT_CONNECTED from one Wine
// passes on).
int output_file::failed_write_error()
{
    const unsigned long code = _doserrno;
    if (code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_BROKEN_PIPE) return EPIPE;
    return errno != 0 ? errno : EIO;
}

// Windows tells no room in a pipe before a write: every write goes the careful way.
bool output_file::takes_at_once(std::size_t) const { return false; }
