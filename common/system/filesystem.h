#pragma once

#include <string>
#include <vector>

#include "common/common_api.h"

// File and directory operations for the server's components. Every one refuses an
// empty path with false and reports nothing: failures show only in the result.
class VARNEL_COMMON_API filesystem {
public:
    // True for any object at the path, file or directory; a symbolic link counts itself.
    static bool file_exists(const std::string& path);
    static bool directory_exists(const std::string& path);  // the same test as file_exists

    // Creates the directory and its missing parents; true also when anything already has that name.
    static bool directory_create(const std::string& path);

    static bool directory_delete(const std::string& path);  // one empty directory
    // With recursive, the whole tree; a symbolic link in it is removed as a link and
    // never followed, so nothing outside the tree is touched.
    static bool directory_delete(const std::string& path, bool recursive);

    // Entries that are not directories / subdirectories (without "." and ".."), each
    // joined to the given path. The vector is emptied first, except for an empty path.
    static bool directory_get_files(const std::string& path, std::vector<std::string>& files);
    static bool directory_get_subdirs(const std::string& path, std::vector<std::string>& subdirs);

    static bool file_delete(const std::string& path);
};
