/*
 * Makes directories and links with the POSIX calls. Both kinds of link come down to the same
 * symlink call, which does not ask whether the target exists.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/file_links.h"

bool make_test_directory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool is_real_directory(const std::string& path)
{
    struct stat info;
    // lstat does not follow a link, so a link to a directory gives false here.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

const char* links_unavailable() { return nullptr; }

bool make_directory_link(const std::string& target, const std::string& link)
{
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

bool make_file_link(const std::string& target, const std::string& link)
{
    return ::symlink(target.c_str(), link.c_str()) == 0;
}
