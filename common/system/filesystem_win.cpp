/*
 * Answers path queries and changes through the ANSI Win32 calls, turning each result into true or
 * false. Single paths and listed entries get their directory and link flags from the same
 * attribute bits, so both classify an object alike.
 */
#include "common/system/filesystem_impl.h"

#include <windows.h>

namespace {

filesystem_impl::attributes kind_of(DWORD attributes)
{
    return {(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0};
}

}  // namespace

bool filesystem_impl::read_attributes(const std::string& path, attributes& kind)
{
    const DWORD found = GetFileAttributesA(path.c_str());
    if (found == INVALID_FILE_ATTRIBUTES) return false;
    kind = kind_of(found);
    return true;
}

bool filesystem_impl::create_directory(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

bool filesystem_impl::remove_directory(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }

bool filesystem_impl::delete_file(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

// A junction or a link to a directory is removed as a directory, which takes the link
// alone; a link to a file as a file.
bool filesystem_impl::delete_link(const std::string& path)
{
    // These are the link's own attributes, so a directory link is recognised even when its target
    // is gone. If they cannot be read, DeleteFileA decides the result.
    const DWORD found = GetFileAttributesA(path.c_str());
    if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return RemoveDirectoryA(path.c_str()) != 0;
    return DeleteFileA(path.c_str()) != 0;
}

bool filesystem_impl::list(const std::string& path, std::vector<entry>& entries)
{
    // "C:\data" becomes "C:\data\*", while "C:\" becomes "C:\*" without a doubled separator.
    const std::string pattern = path + (!path.empty() && path.back() == '\\' ? "*" : "\\*");
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    // FindFirstFileA has already delivered one entry, so it is stored before the next is asked
    // for.
    do {
        entries.push_back(entry{found.cFileName, kind_of(found.dwFileAttributes)});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}
