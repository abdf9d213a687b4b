#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/bad_input.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"

namespace {

// Reading these would block (a pipe without a writer) or read a device: refused by name.
TEST(voxsift_input, every_command_refuses_pipes_devices_and_unreadable_files)
{
    temp_dir dir;
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    write_file_bytes(dir.file("locked"), byte_ramp(4000));
    ASSERT_EQ(chmod(dir.file("locked").c_str(), 0), 0);
    struct case_ {
        const char* name;
        std::string path;
        const char* reason;
        bool applies;
    };
    // Root reads a file of mode 0 all the same.
    const bool permissions_hold = !std::ifstream(dir.file("locked")).is_open();
    const case_ cases[] = {
        {"named pipe", dir.file("pipe"), "is a named pipe, not a file", true},
        {"device", "/dev/null", "is a device, not a file", true},
        {"unreadable", dir.file("locked"), "could not be opened (Permission denied)", permissions_hold},
    };
    for (const case_& c : cases) {
        if (!c.applies) continue;
        SCOPED_TRACE(c.name);
        expect_every_command_refuses(dir, c.path, c.reason);
    }
}

}  // namespace
