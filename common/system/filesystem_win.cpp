#include "common/system/filesystem.h"

#include <windows.h>

#include <cstring>

#include "common/system/path.h"

namespace {

constexpr DWORD DIRECTORY_LINK = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;

}  // namespace

bool filesystem::file_delete(const std::string& path)
{
    if (path.empty()) return false;
    // A link to a directory is one entry to delete, as on POSIX; the directory it
    // points to stays. The system removes such a link only as a directory.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & DIRECTORY_LINK) == DIRECTORY_LINK)
        return RemoveDirectoryA(path.c_str()) != 0;
    return DeleteFileA(path.c_str()) != 0;
}

bool filesystem::exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool filesystem::make_directory(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

bool filesystem::remove_directory(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }

// A junction or a symbolic link: never descended into.
bool filesystem::is_link(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool filesystem::list(const std::string& path, bool directories, std::vector<std::string>& names)
{
    const std::string pattern = path + (path.back() == '\\' ? "*" : "\\*");
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        const bool is_directory = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (is_directory != directories) continue;
        if (is_directory && (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0))
            continue;
        names.push_back(path::combine(path, entry.cFileName));
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return true;
}
