#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "tests/support/run_command.h"

namespace {

// On a terminal a batch shows a progress line; util-linux's script gives it one.
TEST(voxsift_analyze, a_batch_on_a_terminal_shows_its_progress)
{
    if (run_command("command -v script").exit_code != 0) GTEST_SKIP() << "no script(1) to make a terminal";
    temp_dir dir;
    const std::vector<unsigned char> pcm(16001, 7);
    std::string inputs;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        ASSERT_EQ(save_memory_to_wav(pcm.data(), static_cast<unsigned>(pcm.size()), dir.file(name).c_str()), 1);
        inputs += " '" + dir.file(name) + "'";
    }
    const command_result r = run_command("script -qec \"" + built_program("voxsift") + " analyze" + inputs + " -o '" +
                                         dir.file("out") + "/' -j 1\" /dev/null");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("\r\033[Kanalysed 1 of 3 files, 1.0 s of audio, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\r\033[Kanalysed 3 of 3 files, 3.0 s of audio, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("x real time"), std::string::npos) << r.out;
}

}  // namespace
