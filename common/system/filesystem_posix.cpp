#include "common/system/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/system/path.h"

bool filesystem::file_delete(const std::string& path)
{
    if (path.empty()) return false;
    // A directory is not a file here; unlink would refuse it anyway on Linux.
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool filesystem::exists(const std::string& path)
{
    // The object itself, as the directory lists it: a dangling link still exists.
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool filesystem::make_directory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool filesystem::remove_directory(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool filesystem::is_link(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool filesystem::list(const std::string& path, bool directories, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // A link counts by what it points to, as the directory flag of a directory link
        // does elsewhere; the recursive delete checks for links itself.
        bool is_directory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info;
            is_directory = ::fstatat(dir_fd, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        if (is_directory == directories) names.push_back(path::combine(path, name));
    }
    ::closedir(dir);
    return true;
}
