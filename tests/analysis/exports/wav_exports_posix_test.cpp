/*
 * Hands a FIFO and a character device to the check, load and save calls and expects the results
 * they give for a file that will not open or cannot be created. Each path gets a fresh log, so the
 * three errors compared at the end come from that path alone, in the order of the calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "analysis/exports/voxsift.h"
#include "tests/support/capturing_log.h"
#include "tests/support/temp_dir.h"

namespace {

// A FIFO without a peer or a device gives the result of a file that cannot be
// opened, at once.
TEST(wav_exports_posix, fifos_and_devices_are_files_that_cannot_be_opened)
{
    temp_dir dir;
    // Nothing opens the other end, so a plain blocking open would wait here for a peer and hang
    // the test.
    const std::string fifo = dir.file("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const unsigned char data[4] = {1, 2, 3, 4};
    struct case_ {
        const char* name;
        std::string path;
    };
    const case_ cases[] = {{"fifo without a peer", fifo}, {"character device", "/dev/zero"}};
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        capturing_log log;
        installed_log installed(&log);

        EXPECT_EQ(check_wav_file(c.path.c_str()), 1);
        unsigned int size = 5;
        EXPECT_EQ(load_wav_file_to_mem(c.path.c_str(), &size), nullptr);
        EXPECT_EQ(save_memory_to_wav(data, 4, c.path.c_str()), 0);
        EXPECT_EQ(log.errors(), (std::vector<std::string>{
                                    "voxsift_engine.check_wav_file -- file_stream.open() failed",
                                    "voxsift_engine.load_wav_file_to_mem -- file_stream.open() failed",
                                    "voxsift_engine.save_memory_to_wav -- file_stream.create() failed'",
                                }));
    }
}

}  // namespace
