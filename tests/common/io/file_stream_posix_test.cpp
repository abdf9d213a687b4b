#include "common/io/file_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>

#include "tests/support/temp_dir.h"

namespace {

// Nothing but a regular file is opened, and nothing waits for a peer: a FIFO nobody
// writes to or reads from would otherwise hold the opener for good.
TEST(file_stream_posix, fifos_and_devices_are_refused_at_once)
{
    temp_dir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct opener {
        const char* name;
        std::function<bool(file_stream&, const std::string&)> open;
    };
    const opener openers[] = {
        {"create", [](file_stream& s, const std::string& p) { return s.create(p); }},
        {"create_or_append", [](file_stream& s, const std::string& p) { return s.create_or_append(p); }},
        {"open", [](file_stream& s, const std::string& p) { return s.open(p); }},
    };
    struct case_ {
        const char* name;
        std::string path;
    };
    const case_ cases[] = {{"fifo without a peer", fifo}, {"character device", "/dev/zero"}};
    for (const case_& c : cases) {
        for (const opener& o : openers) {
            SCOPED_TRACE(std::string(c.name) + ", " + o.name);
            file_stream s;
            EXPECT_FALSE(o.open(s, c.path));
            EXPECT_EQ(s.get_length(), 0);
            // The stream stays usable for a regular file.
            const std::string file = dir.file("regular.bin");
            EXPECT_TRUE(s.create(file));
            EXPECT_EQ(s.write("abc", 3), 3u);
        }
    }
    struct stat info;
    ASSERT_EQ(stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
