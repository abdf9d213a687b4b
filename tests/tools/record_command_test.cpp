#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "server/net/ip_address.h"
#include "server/net/net_socket.h"
#include "server/net/socket_address.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"

namespace {

std::string voxsift() { return built_program("voxsift"); }

// A free loopback port: bound once by the system's choice, then let go for the recorder.
std::uint16_t free_port()
{
    net_socket probe;
    const ip_address ip("127.0.0.1");
    const socket_address any(&ip, 0);
    return probe.bind(&any) ? probe.get_local_port() : 0;
}

// What `ping` sends over loopback, recorded: the file is byte for byte the one kept beside
// this test, which the Linux build recorded, so both platforms save the same stream alike.
TEST(voxsift_record_loopback, records_a_ping_over_loopback_into_the_kept_file)
{
    temp_dir dir;
    const std::uint16_t port = free_port();
    ASSERT_NE(port, 0);
    const std::string target = "127.0.0.1:" + std::to_string(port);
    command_result recorded{};
    std::thread recorder([&] {
        recorded = run_command(voxsift() + " record --listen " + target + " --seconds 8 -o '" + dir.file("call.wav") + "'");
    });
    // The recorder listens long before this (it starts in well under a second); the burst
    // of one second then falls well inside its eight.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const command_result ping = run_command(voxsift() + " ping " + target + " --count 50 --sleep 20 --codec pcma");
    recorder.join();
    ASSERT_EQ(ping.exit_code, 0) << ping.err;
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    EXPECT_EQ(recorded.out.rfind("recorded 50 packets, 16000 bytes (1.00 s of audio) in ", 0), 0u) << recorded.out;
    EXPECT_EQ(recorded.err.find('\r'), std::string::npos) << "no live line when standard error is a file";
    EXPECT_EQ(read_file_bytes(dir.file("call.wav")), read_file_bytes(VARNEL_SOURCE_DIR "/tests/tools/recorded_ping.wav"));
}

}  // namespace
