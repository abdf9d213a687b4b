#include "common/io/file_stream.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include <sys/stat.h>

#include "tests/common/io/file_stream_openers.h"
#include "tests/support/temp_dir.h"

namespace {

// Nothing but a regular file is opened, and nothing waits for a peer: a FIFO nobody
// writes to or reads from would otherwise hold the opener for good.
TEST(file_stream_posix, fifos_and_devices_are_refused_at_once)
{
    temp_dir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const refused_path cases[] = {{"fifo without a peer", fifo}, {"character device", "/dev/zero"}};
    expect_every_open_refuses(cases, std::size(cases), dir);
    struct stat info;
    ASSERT_EQ(stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
