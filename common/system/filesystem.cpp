#include "common/system/filesystem.h"

#include "common/system/path.h"

bool filesystem::file_exists(const std::string& path) { return !path.empty() && exists(path); }

bool filesystem::directory_exists(const std::string& path) { return file_exists(path); }

bool filesystem::directory_create(const std::string& path)
{
    if (path.empty()) return false;
    if (exists(path)) return true;
    const std::string parent = path::parent(path);
    // Ends at a parent that exists or at a path that is its own parent. A parent that
    // cannot be made shows in our own creation failing.
    if (parent != path && !exists(parent)) directory_create(parent);
    return make_directory(path);
}

bool filesystem::directory_delete(const std::string& path)
{
    if (path.empty()) return false;
    return remove_directory(path);
}

bool filesystem::directory_delete(const std::string& path, bool recursive)
{
    if (!recursive) return directory_delete(path);
    if (path.empty()) return false;
    // A link to a directory goes as a link: what it points to is not ours to delete.
    if (is_link(path)) return file_delete(path);

    std::vector<std::string> entries;
    if (directory_get_subdirs(path, entries))
        for (const std::string& sub : entries) directory_delete(sub, true);
    if (directory_get_files(path, entries))
        for (const std::string& file : entries) file_delete(file);
    // Single failures are not reported: they leave the directory non-empty.
    return remove_directory(path);
}

bool filesystem::directory_get_files(const std::string& path, std::vector<std::string>& files)
{
    if (path.empty()) return false;
    files.clear();
    return list(path, false, files);
}

bool filesystem::directory_get_subdirs(const std::string& path, std::vector<std::string>& subdirs)
{
    if (path.empty()) return false;
    subdirs.clear();
    return list(path, true, subdirs);
}
