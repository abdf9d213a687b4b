/*
 * Makes and inspects directories and symbolic links with the Win32 calls. Both public link
 * functions go through one helper that differs only in the kind flag, and the availability check
 * uses the same helper on a throwaway folder, so it tries what the tests will do.
 */
#include <windows.h>

#include "tests/support/file_links.h"

#include <string>

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

namespace {

bool make_link(const std::string& target, const std::string& link, DWORD kind)
{
    // Developer mode allows links without the privilege; older systems refuse the flag.
    if (CreateSymbolicLinkA(link.c_str(), target.c_str(), kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) return true;
    // This second try also follows a failure of another kind, and its result is then the answer.
    return CreateSymbolicLinkA(link.c_str(), target.c_str(), kind) != 0;
}

}  // namespace

bool make_test_directory(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }

bool is_real_directory(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A directory link carries the directory attribute too; only the reparse point bit tells it
    // from a real directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// A link made in a fresh folder must show as a reparse point; Wine's
// CreateSymbolicLink reports success and makes nothing.
const char* links_unavailable()
{
    // The static initialiser runs the probe once per process, and later calls return the stored
    // answer.
    static const char* const reason = [] {
        char base[MAX_PATH];
        if (GetTempPathA(MAX_PATH, base) == 0) return "no temporary folder to try a link in";
        // The process id keeps test programs running at the same time from sharing a probe folder.
        const std::string target = std::string(base) + "varnel-link-probe-" + std::to_string(GetCurrentProcessId());
        const std::string link = target + "-link";
        CreateDirectoryA(target.c_str(), nullptr);
        const bool made = make_link(target, link, SYMBOLIC_LINK_FLAG_DIRECTORY);
        // The attributes are those of the link itself, not of its target, so a real link shows the
        // reparse point bit.
        const DWORD attributes = GetFileAttributesA(link.c_str());
        const bool works = made && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // Removing a directory link this way leaves its target, which the next call removes.
        if (works) RemoveDirectoryA(link.c_str());
        RemoveDirectoryA(target.c_str());
        return works ? static_cast<const char*>(nullptr)
                     : "this system makes no symbolic links for the test (no right to, or a Wine that only pretends)";
    }();
    return reason;
}

bool make_directory_link(const std::string& target, const std::string& link)
{
    return make_link(target, link, SYMBOLIC_LINK_FLAG_DIRECTORY);
}

bool make_file_link(const std::string& target, const std::string& link) { return make_link(target, link, 0); }
