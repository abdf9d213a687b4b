#pragma once

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "common/io/file_stream.h"
#include "tests/support/temp_dir.h"

// The three ways to open a file stream, by name, and whether each makes a missing file.
struct file_stream_opener {
    const char* name;
    bool (*open)(file_stream&, const std::string&);
    bool creates_missing;
};

inline const file_stream_opener FILE_STREAM_OPENERS[] = {
    {"create", [](file_stream& s, const std::string& p) { return s.create(p); }, true},
    {"create_or_append", [](file_stream& s, const std::string& p) { return s.create_or_append(p); }, true},
    {"open", [](file_stream& s, const std::string& p) { return s.open(p); }, false},
};

// A path every opening of a file stream must refuse at once, the case's name beside it.
struct refused_path {
    const char* name;
    std::string path;
};

// Each case through every opener: refused, the stream left empty, and still usable for
// a regular file afterwards.
inline void expect_every_open_refuses(const refused_path* cases, std::size_t count, temp_dir& dir)
{
    for (std::size_t i = 0; i < count; ++i) {
        const refused_path& c = cases[i];
        for (const file_stream_opener& o : FILE_STREAM_OPENERS) {
            SCOPED_TRACE(std::string(c.name) + ", " + o.name);
            file_stream s;
            EXPECT_FALSE(o.open(s, c.path));
            EXPECT_EQ(s.get_length(), 0);
            EXPECT_TRUE(s.create(dir.file("regular.bin")));
            EXPECT_EQ(s.write("abc", 3), 3u);
        }
    }
}
