/*
 * Answers path queries and changes with single POSIX calls, turning each result into true or
 * false. Links are told from their targets by pairing a call that does not follow links with one
 * that does. The listing takes the type readdir supplies and asks the system again only for links
 * and unknown types.
 */
#include "common/system/filesystem_impl.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool filesystem_impl::read_attributes(const std::string& path, attributes& kind)
{
    // The object itself, as the directory lists it.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return false;
    kind.link = S_ISLNK(info.st_mode);
    kind.directory = S_ISDIR(info.st_mode);
    // The second look follows the link; a dangling one fails here and stays a link that is no
    // directory.
    if (kind.link) kind.directory = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    return true;
}

bool filesystem_impl::create_directory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool filesystem_impl::remove_directory(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool filesystem_impl::delete_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool filesystem_impl::delete_link(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool filesystem_impl::list(const std::string& path, std::vector<entry>& entries)
{
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* found = ::readdir(dir)) {
        entry e{found->d_name, {found->d_type == DT_DIR, found->d_type == DT_LNK}};
        if (found->d_type == DT_UNKNOWN || found->d_type == DT_LNK) {
            struct stat info;
            // Names are resolved against the open directory, so they need no joining with path.
            if (found->d_type == DT_UNKNOWN && ::fstatat(dir_fd, found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                e.kind.link = S_ISLNK(info.st_mode);
            e.kind.directory = ::fstatat(dir_fd, found->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        // Appended: whatever the caller's vector already held stays.
        entries.push_back(e);
    }
    ::closedir(dir);
    return true;
}
