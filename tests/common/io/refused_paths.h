#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/io/file_stream.h"
#include "tests/support/temp_dir.h"

// A path every opening of a file stream must refuse at once, the case's name beside it.
struct refused_path {
    const char* name;
    std::string path;
};

// Each case through create, create_or_append and open: refused, the stream left
// empty, and still usable for a regular file afterwards.
inline void expect_every_open_refuses(const refused_path* cases, std::size_t count, temp_dir& dir)
{
    struct opener {
        const char* name;
        std::function<bool(file_stream&, const std::string&)> open;
    };
    const opener openers[] = {
        {"create", [](file_stream& s, const std::string& p) { return s.create(p); }},
        {"create_or_append", [](file_stream& s, const std::string& p) { return s.create_or_append(p); }},
        {"open", [](file_stream& s, const std::string& p) { return s.open(p); }},
    };
    for (std::size_t i = 0; i < count; ++i) {
        const refused_path& c = cases[i];
        for (const opener& o : openers) {
            SCOPED_TRACE(std::string(c.name) + ", " + o.name);
            file_stream s;
            EXPECT_FALSE(o.open(s, c.path));
            EXPECT_EQ(s.get_length(), 0);
            EXPECT_TRUE(s.create(dir.file("regular.bin")));
            EXPECT_EQ(s.write("abc", 3), 3u);
        }
    }
}
