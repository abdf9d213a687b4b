#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"

namespace {

constexpr int WAIT_MS = 60000;  // generous: the recorder listens in far less, also under Wine

std::string voxsift() { return built_program("voxsift"); }

// The port from "voxsift: listening on 127.0.0.1:PORT for S s" in the file, once the line
// is complete; 0 when it never came.
std::uint16_t wait_listening(const std::string& err)
{
    const std::string marker = "voxsift: listening on 127.0.0.1:";
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_MS);
    while (std::chrono::steady_clock::now() < end) {
        const std::string text = read_file_text(err);
        const std::string::size_type at = text.find(marker);
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            return static_cast<std::uint16_t>(std::atoi(text.c_str() + at + marker.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// What `ping` sends over loopback, recorded: the file is byte for byte the one kept beside
// this test, which the Linux build recorded, so both platforms save the same stream alike.
TEST(voxsift_record_loopback, records_a_ping_over_loopback_into_the_kept_file)
{
    temp_dir dir;
    const std::string out = dir.file("out"), err = dir.file("err");
    command_result recorded{};
    std::thread recorder([&] {
        recorded = run_command(voxsift() + " record --listen 127.0.0.1:0 --seconds 8 -o '" + dir.file("call.wav") + "'",
                               "", out, err);
    });
    // The ping starts once the recorder listens; its second of packets then falls well
    // inside the eight seconds the recorder listens for.
    const std::uint16_t port = wait_listening(err);
    command_result ping{-1, "", "the recorder never listened"};
    if (port != 0)
        ping = run_command(voxsift() + " ping 127.0.0.1:" + std::to_string(port) + " --count 50 --sleep 20 --codec pcma");
    recorder.join();
    ASSERT_NE(port, 0) << recorded.err;
    ASSERT_EQ(ping.exit_code, 0) << ping.err;
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    EXPECT_EQ(recorded.out.rfind("recorded 50 packets, 16000 bytes (1.00 s of audio) in ", 0), 0u) << recorded.out;
    EXPECT_EQ(recorded.err.find('\r'), std::string::npos) << "no live line when standard error is a file";
    EXPECT_EQ(read_file_bytes(dir.file("call.wav")), read_file_bytes(VARNEL_SOURCE_DIR "/tests/tools/recorded_ping.wav"));
}

}  // namespace
