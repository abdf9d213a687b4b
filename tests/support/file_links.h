#pragma once

#include <string>

// File-system objects the tests make and inspect beside the library, with the
// platform's own calls: directories, and links (symbolic links; on Windows they need
// the right to make them, which a test that cannot get it names when it skips).
bool make_test_directory(const std::string& path);
// A directory itself, not a link to one.
bool is_real_directory(const std::string& path);
// Null where the tests can make links; otherwise why they cannot, for the skip message.
const char* links_unavailable();
bool make_directory_link(const std::string& target, const std::string& link);
bool make_file_link(const std::string& target, const std::string& link);
