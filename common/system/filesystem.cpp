#include "common/system/filesystem.h"

#include "common/system/filesystem_impl.h"
#include "common/system/path.h"

namespace {

bool exists(const std::string& path)
{
    filesystem_impl::attributes kind;
    return filesystem_impl::read_attributes(path, kind);
}

// A link counts by what it points to, as the directory flag of a directory link does;
// the recursive delete checks for links itself.
bool list(const std::string& path, bool directories, std::vector<std::string>& names)
{
    std::vector<filesystem_impl::entry> entries;
    if (!filesystem_impl::list(path, entries)) return false;
    for (const filesystem_impl::entry& e : entries) {
        if (e.name == "." || e.name == "..") continue;
        if (e.kind.directory == directories) names.push_back(path::combine(path, e.name));
    }
    return true;
}

}  // namespace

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
    return filesystem_impl::create_directory(path);
}

bool filesystem::directory_delete(const std::string& path)
{
    if (path.empty()) return false;
    return filesystem_impl::remove_directory(path);
}

bool filesystem::directory_delete(const std::string& path, bool recursive)
{
    if (!recursive) return directory_delete(path);
    if (path.empty()) return false;
    // A link to a directory goes as a link: what it points to is not ours to delete.
    filesystem_impl::attributes kind;
    if (filesystem_impl::read_attributes(path, kind) && kind.link) return filesystem_impl::delete_link(path);

    std::vector<std::string> entries;
    if (directory_get_subdirs(path, entries))
        for (const std::string& sub : entries) directory_delete(sub, true);
    if (directory_get_files(path, entries))
        for (const std::string& file : entries) file_delete(file);
    // Single failures are not reported: they leave the directory non-empty.
    return filesystem_impl::remove_directory(path);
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

bool filesystem::file_delete(const std::string& path)
{
    if (path.empty()) return false;
    // A directory is not a file here; a link, even to a directory, is.
    filesystem_impl::attributes kind;
    if (!filesystem_impl::read_attributes(path, kind)) return filesystem_impl::delete_file(path);
    if (kind.link) return filesystem_impl::delete_link(path);
    if (kind.directory) return false;
    return filesystem_impl::delete_file(path);
}
