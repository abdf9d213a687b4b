#pragma once

#include <string>
#include <vector>

// The file-system calls behind filesystem, defined in filesystem_<platform>.cpp. No
// call reports an error number: filesystem reports failures only in its results.
// Internal to the common library.
class filesystem_impl {
public:
    struct attributes {
        bool directory;  // a link counts by what it points to
        bool link;       // a symbolic link or reparse point, itself
    };
    struct entry {
        std::string name;
        attributes kind;
    };

    // False when nothing is at the path; a dangling link is something.
    static bool read_attributes(const std::string& path, attributes& kind);
    static bool create_directory(const std::string& path);
    static bool remove_directory(const std::string& path);  // an empty one
    static bool delete_file(const std::string& path);
    // Removes the link itself, never what it points to.
    static bool delete_link(const std::string& path);
    // Every entry of the directory as the system lists it, "." and ".." included where it lists them.
    static bool list(const std::string& path, std::vector<entry>& entries);
};
