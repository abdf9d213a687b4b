// The temporary file of an output is held by the handle that made it: on Windows nobody
// else may remove or rename it meanwhile, and it goes with that handle. The portable cases
// are in output_file_test.cpp.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/run_command.h"
#include "tests/tools/listening_port.h"

namespace fs = std::filesystem;

namespace {

constexpr int WAIT_MS = 60000;  // generous: the recorder listens in far less, also under Wine

// A recording holds its temporary file from before it listens until it ends: another
// program can neither remove nor rename it, and a recording that received nothing leaves
// nothing behind.
TEST(voxsift_output_win, nobody_else_removes_or_renames_a_temporary_file_while_it_is_held)
{
    temp_dir dir;
    const std::string out = dir.file("out"), err = dir.file("err");
    fs::create_directory(dir.file("calls"));
    command_result recorded{};
    std::thread recorder([&] {
        recorded = run_command(built_program("voxsift") + " record --listen 127.0.0.1:0 --seconds 3 -o '" +
                                   dir.file("calls/call.wav") + "'",
                               "", out, err);
    });
    const std::uint16_t port = listening_port(err, std::chrono::milliseconds(WAIT_MS));
    std::string temporary;
    for (const auto& e : fs::directory_iterator(dir.file("calls"))) temporary = e.path().string();
    const bool removed = DeleteFileA(temporary.c_str()) != 0;
    const bool renamed = MoveFileExA(temporary.c_str(), dir.file("taken.wav").c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    recorder.join();
    ASSERT_NE(port, 0) << recorded.err;
    EXPECT_EQ(fs::path(temporary).filename().string().rfind(".call.wav.tmp-", 0), 0u) << temporary;
    EXPECT_FALSE(removed);
    EXPECT_FALSE(renamed);
    EXPECT_EQ(recorded.exit_code, 1);
    EXPECT_NE(recorded.err.find("no audio was received"), std::string::npos) << recorded.err;
    EXPECT_TRUE(fs::is_empty(dir.file("calls")));
    EXPECT_FALSE(fs::exists(dir.file("taken.wav")));
}

}  // namespace
