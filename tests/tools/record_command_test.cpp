#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"
#include "tests/tools/listening_port.h"

namespace {

constexpr int WAIT_MS = 60000;  // generous: the recorder listens in far less, also under Wine

std::string voxsift() { return built_program("voxsift"); }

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
    const std::uint16_t port = listening_port(err, std::chrono::milliseconds(WAIT_MS));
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
