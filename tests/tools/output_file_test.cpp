// The outputs of the commands, as users see them on both platforms. The cases that need
// other users, inotify or a file system of their own are in output_file_posix_test.cpp.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/file_links.h"
#include "tests/support/run_command.h"

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A link at the output leads the new contents to the file it names, one that is missing
// too, and stays a link. A command that fails leaves the link and what it leads to as they
// were: a recording that received nothing makes no file where a link leads nowhere.
TEST(voxsift_output, a_link_at_the_output_stays_and_a_failed_command_leaves_it_as_it_was)
{
    if (const char* why = links_unavailable()) GTEST_SKIP() << why;
    temp_dir dir;
    write_file_bytes(dir.file("in.raw"), byte_ramp(3200));
    struct case_ {
        const char* name;
        std::string args;  // LINK for the output
        bool target_exists;
        bool succeeds;
    };
    const std::string wav = "wav --raw " + quoted(dir.file("in.raw")) + " -o LINK";
    const std::string record = "record --listen 127.0.0.1:0 --seconds 1 -o LINK";
    const std::string listen = "listen 127.0.0.1:0 --seconds 1 -o " + quoted(dir.file("f.csv")) + " --wav LINK";
    const case_ cases[] = {
        {"wav through a link to a file", wav, true, true},
        {"wav through a link to a file yet to be made", wav, false, true},
        {"record that received nothing, a link to a file", record, true, false},
        {"record that received nothing, a link that leads nowhere", record, false, false},
        {"listen that received nothing, a link that leads nowhere", listen, false, false},
    };
    int round = 0;
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir.file("target" + std::to_string(++round) + ".wav");
        const std::string link = dir.file("link" + std::to_string(round) + ".wav");
        if (c.target_exists) write_file_bytes(target, {'o', 'l', 'd'});
        ASSERT_TRUE(make_file_link(target, link));
        std::string args = c.args;
        args.replace(args.find("LINK"), 4, quoted(link));
        const command_result r = run_command(built_program("voxsift") + " " + args);
        EXPECT_TRUE(fs::is_symlink(link));
        if (c.succeeds) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(read_file_bytes(target).size(), 44u + 3200u);
        } else {
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_NE(r.err.find("no audio was received"), std::string::npos) << r.err;
            EXPECT_EQ(fs::exists(target), c.target_exists);
            if (c.target_exists) {
                EXPECT_EQ(read_file_text(target), "old");
            }
        }
        for (const auto& e : fs::directory_iterator(dir.path()))
            EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    }
}

}  // namespace
