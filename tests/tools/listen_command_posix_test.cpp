// The listener runs beside the test through posix_spawn, ends by Ctrl-C and may get a
// pseudo-terminal: these cases are POSIX-only. The portable cases are in listen_command_test.cpp.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "server/net/ip_address.h"
#include "server/net/net_socket.h"
#include "server/net/socket_address.h"
#include "tests/support/file_bytes.h"
#include "tests/support/npy_array.h"
#include "tests/support/run_command.h"
#include "tests/support/wait_until.h"
#include "tests/tools/rtp_sender.h"
#include "tests/tools/spawned_tool_posix.h"
#include "tests/tools/wav_samples.h"

namespace {

std::size_t lines_in(const std::string& text)
{
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

std::string first_lines(const std::string& text, std::size_t count)
{
    std::size_t end = 0;
    while (count-- > 0 && end < text.size()) {
        const std::size_t at = text.find('\n', end);
        end = at == std::string::npos ? text.size() : at + 1;
    }
    return text.substr(0, end);
}

class voxsift_listen_posix : public ::testing::Test {
protected:
    // The plans of this test's own: the listener and the analysis it is compared with share them.
    void SetUp() override { setenv("XDG_CACHE_HOME", dir.file("cache").c_str(), 1); }

    // Starts the tool on a free loopback port; the port once it listens, 0 when it does not.
    std::uint16_t start(std::vector<std::string> arguments, bool terminal = false)
    {
        arguments.insert(arguments.begin(), {"listen", "127.0.0.1:0", "--seconds", "600", "--wav", dir.file("call.wav")});
        tool = std::make_unique<spawned_tool>(dir, arguments, terminal);
        return tool->pid > 0 ? tool->wait_listening() : 0;
    }
    int interrupt()
    {
        if (kill(tool->pid, SIGINT) != 0) return -1;
        const int status = tool->wait();
        out = read_file_text(tool->out);
        err = read_file_text(tool->err);
        return status;
    }
    // What analyze writes for the audio listen kept.
    command_result analyse(const std::string& arguments)
    {
        return run_command(built_program("voxsift") + " analyze '" + dir.file("call.wav") + "' " + arguments);
    }

    temp_dir dir;
    std::unique_ptr<spawned_tool> tool;
    std::string out, err;
};

// Each frame's line comes as soon as the packet that completes it has arrived: while the
// sender pauses, the lines of everything sent so far are there.
TEST_F(voxsift_listen_posix, writes_each_frame_while_the_call_goes_on)
{
    const std::uint16_t port = start({"--frame-ms", "20"});
    ASSERT_NE(port, 0);
    rtp_sender sender(port, 0);
    for (std::uint16_t s = 1; s <= 10; ++s) ASSERT_TRUE(sender.send(s));
    EXPECT_TRUE(wait_until([&] { return lines_in(read_file_text(tool->out)) == 10; }, std::chrono::seconds(10)))
        << read_file_text(tool->out);
    for (std::uint16_t s = 11; s <= 15; ++s) ASSERT_TRUE(sender.send(s));
    EXPECT_TRUE(wait_until([&] { return lines_in(read_file_text(tool->out)) == 15; }, std::chrono::seconds(10)));
    ASSERT_EQ(interrupt(), 0) << err;

    EXPECT_NE(err.find("received 15 packets (0 lost), 4800 bytes (0.30 s of audio) in "), std::string::npos) << err;
    EXPECT_NE(err.find(" s, interrupted; 15 frames\n"), std::string::npos) << err;
    // The last frame ends exactly at the end of the audio: analyze leaves it out.
    const command_result analysed = analyse("");
    ASSERT_EQ(analysed.exit_code, 0) << analysed.err;
    EXPECT_EQ(lines_in(analysed.out), 14u);
    EXPECT_EQ(out.substr(0, analysed.out.size()), analysed.out);
}

// On a terminal the live line shows seconds, packets, lost packets and the level of the
// last frame; Ctrl-C then ends the listening with the .npy in its final shape.
TEST_F(voxsift_listen_posix, shows_a_live_line_and_completes_the_npy_on_ctrl_c)
{
    const std::string npy = dir.file("f.npy");
    const std::uint16_t port = start({"--features", "13", "-o", npy}, true);
    ASSERT_NE(port, 0) << read_file_text(tool->err);
    rtp_sender sender(port, 8);
    for (std::uint16_t s : {1, 2, 4}) ASSERT_TRUE(sender.send(s));
    ASSERT_TRUE(wait_until([&] { return read_file_text(tool->err).find(" 3 packets, 1 lost, level ") != std::string::npos; },
                           std::chrono::seconds(10)))
        << read_file_text(tool->err);
    ASSERT_EQ(interrupt(), 0) << err;

    EXPECT_NE(err.find("\rlistening: "), std::string::npos) << err;
    // The last state stays on the screen, with the line ended.
    EXPECT_NE(err.find(" 3 packets, 1 lost, level "), std::string::npos) << err;
    EXPECT_NE(err.find(" dBFS \r\nreceived 3 packets (1 lost), 1280 bytes"), std::string::npos) << err;
    const npy_array listened = npy_array::read(read_file_bytes(npy));
    ASSERT_TRUE(listened.ok) << listened.problem;
    EXPECT_EQ(listened.shape, (std::vector<std::size_t>{4, 13}));
    const command_result analysed = analyse("--features 13 -o '" + dir.file("a.npy") + "'");
    ASSERT_EQ(analysed.exit_code, 0) << analysed.err;
    const npy_array expected = npy_array::read(read_file_bytes(dir.file("a.npy")));
    ASSERT_TRUE(expected.ok) << expected.problem;
    ASSERT_EQ(expected.values.size(), 3u * 13);
    EXPECT_EQ(std::vector<double>(listened.values.begin(), listened.values.begin() + 3 * 13), expected.values);
}

// A reader that closes its end of the features (`| head`) ends the features, not the call,
// whose audio is kept: the listening goes on to its end, with status 0.
TEST_F(voxsift_listen_posix, a_reader_that_goes_away_ends_the_features_and_the_call_goes_on)
{
    // The features go into a pipe the test reads; opened first, so the tool's open does not block.
    ASSERT_EQ(mkfifo(dir.file("out").c_str(), 0600), 0);
    const int reader = open(dir.file("out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::uint16_t port = start({"--frame-ms", "20"});
    ASSERT_NE(port, 0) << read_file_text(tool->err);
    const std::string temporary = growing_file(read_file_text(tool->err));
    rtp_sender sender(port, 0);
    for (std::uint16_t s = 1; s <= 5; ++s) ASSERT_TRUE(sender.send(s));
    std::string read_lines;
    ASSERT_TRUE(wait_until(
        [&] {
            char bytes[4096];
            const ssize_t n = read(reader, bytes, sizeof bytes);
            if (n > 0) read_lines.append(bytes, static_cast<std::size_t>(n));
            return lines_in(read_lines) >= 3;
        },
        std::chrono::seconds(10)));
    close(reader);

    // Frames that follow find no reader; their audio is still collected and kept.
    for (std::uint16_t s = 6; s <= 20; ++s) ASSERT_TRUE(sender.send(s));
    ASSERT_TRUE(wait_until([&] { return load_wav(temporary).size() == 20 * rtp_sender::CHUNK; },
                           std::chrono::seconds(10)));
    // Standard output is the pipe: only the totals are read.
    ASSERT_EQ(kill(tool->pid, SIGINT), 0);
    const int status = tool->wait();
    err = read_file_text(tool->err);
    ASSERT_EQ(status, 0) << err;
    EXPECT_NE(err.find("received 20 packets (0 lost), 6400 bytes (0.40 s of audio) in "), std::string::npos) << err;
    EXPECT_NE(err.find(" s, interrupted; 20 frames\nthe reader of the features went away after "), std::string::npos)
        << err;
    EXPECT_EQ(err.find("could not write"), std::string::npos) << err;

    const command_result analysed = analyse("");
    ASSERT_EQ(analysed.exit_code, 0) << analysed.err;
    const std::string first_three = first_lines(read_lines, 3);
    EXPECT_EQ(analysed.out.substr(0, first_three.size()), first_three);
    EXPECT_EQ(lines_in(analysed.out), 19u);
}

// A reader that takes nothing holds up neither the end nor the audio: the call ends on time,
// its WAV file complete, and the totals say how many frames' lines were not written.
TEST_F(voxsift_listen_posix, a_reader_that_stalls_delays_nothing_and_costs_no_audio)
{
    ASSERT_EQ(mkfifo(dir.file("out").c_str(), 0600), 0);
    const int reader = open(dir.file("out").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // 5 ms frames: four lines a packet, past what a pipe holds within a hundred packets.
    tool = std::make_unique<spawned_tool>(dir, std::vector<std::string>{"listen", "127.0.0.1:0", "--seconds", "3",
                                                                        "--frame-ms", "5", "--wav",
                                                                        dir.file("call.wav")});
    const std::uint16_t port = tool->wait_listening();
    ASSERT_NE(port, 0) << read_file_text(tool->err);
    rtp_sender sender(port, 8);
    for (std::uint16_t s = 1; s <= 100; ++s) ASSERT_TRUE(sender.send(s));
    // Ended by its time, not by the reader: a hung tool fails here rather than hanging the test.
    ASSERT_TRUE(wait_until([&] { return read_file_text(tool->err).find("voxsift: the reader") != std::string::npos; },
                           std::chrono::seconds(60)))
        << read_file_text(tool->err);
    const int status = tool->wait();
    close(reader);
    err = read_file_text(tool->err);
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("received 100 packets (0 lost), 32000 bytes (2.00 s of audio) in 3."), std::string::npos) << err;
    EXPECT_NE(err.find(" s, time is up; 400 frames\nnot written: "), std::string::npos) << err;
    EXPECT_NE(err.find(" of 400 frames, which the reader of the features did not take\n"), std::string::npos) << err;
    EXPECT_EQ(check_wav_file(dir.file("call.wav").c_str()), 0);
    std::vector<unsigned char> expected;
    for (std::uint16_t s = 1; s <= 100; ++s) {
        const std::vector<unsigned char> chunk = sender.chunk_of(s);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(load_wav(dir.file("call.wav")), expected);
}

// Features that cannot be written (a full disk) end, and only they: the audio goes on being
// collected and is saved; the status says the features failed.
TEST_F(voxsift_listen_posix, a_full_disk_for_the_features_ends_only_the_features)
{
    const std::uint16_t port = start({"-o", "/dev/full"});
    ASSERT_NE(port, 0) << read_file_text(tool->err);
    const std::string temporary = growing_file(read_file_text(tool->err));
    rtp_sender sender(port, 0);
    for (std::uint16_t s = 1; s <= 30; ++s) ASSERT_TRUE(sender.send(s));
    ASSERT_TRUE(wait_until([&] { return load_wav(temporary).size() == 30 * rtp_sender::CHUNK; },
                           std::chrono::seconds(10)));
    ASSERT_EQ(interrupt(), 1) << err;
    EXPECT_NE(err.find(" s, interrupted; 30 frames\nthe features ended after 0 of 30 frames\n"
                       "voxsift: could not write '/dev/full' (No space left on device)\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(load_wav(dir.file("call.wav")).size(), 30 * rtp_sender::CHUNK);
}

// Killed outright, listen leaves the audio's temporary file, named in the listening line,
// beside the WAV file asked for: one that check accepts and analyze reads.
TEST_F(voxsift_listen_posix, killed_outright_it_leaves_a_wav_file_that_reads)
{
    const std::uint16_t port = start({});
    ASSERT_NE(port, 0);
    const std::string temporary = growing_file(read_file_text(tool->err));
    ASSERT_FALSE(temporary.empty()) << read_file_text(tool->err);
    rtp_sender sender(port, 8);
    for (std::uint16_t s = 1; s <= 100; ++s) ASSERT_TRUE(sender.send(s));
    ASSERT_TRUE(wait_until([&] { return load_wav(temporary).size() == 100 * rtp_sender::CHUNK; },
                           std::chrono::seconds(10)));
    ASSERT_EQ(kill(tool->pid, SIGKILL), 0);
    tool->wait();
    EXPECT_EQ(check_wav_file(temporary.c_str()), 0);
    std::vector<unsigned char> expected;
    for (std::uint16_t s = 1; s <= 100; ++s) {
        const std::vector<unsigned char> chunk = sender.chunk_of(s);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(load_wav(temporary), expected);
    const command_result analysed = run_command(built_program("voxsift") + " analyze '" + temporary + "'");
    EXPECT_EQ(analysed.exit_code, 0) << analysed.err;
    EXPECT_EQ(lines_in(analysed.out), 99u);
}

// A port range of 200 calls at once, all sent from one thread: each call keeps exactly its
// own audio, and its lines are what analyze writes for its WAV file, but for the frame that
// ends exactly at the end.
TEST_F(voxsift_listen_posix, a_range_of_ports_keeps_each_call_whole_and_alone)
{
    constexpr std::uint16_t CALLS = 200, PACKETS = 10;
    // A free block of ports, as far as the system says now; another program may still take one.
    std::uint16_t first = 0;
    for (std::uint16_t base = 21000; base < 40000 && first == 0; base += CALLS) {
        std::vector<std::unique_ptr<net_socket>> probes;
        bool free = true;
        for (std::uint16_t i = 0; i < CALLS && free; ++i) {
            probes.emplace_back(new net_socket);
            const ip_address ip("127.0.0.1");
            const socket_address at(&ip, static_cast<std::uint16_t>(base + i));
            free = probes.back()->bind(&at);
        }
        if (free) first = base;
    }
    ASSERT_NE(first, 0);
    const std::string range = "127.0.0.1:" + std::to_string(first) + "-" + std::to_string(first + CALLS - 1);
    tool = std::make_unique<spawned_tool>(
        dir, std::vector<std::string>{"listen", range, "--seconds", "600", "-o", dir.file("f/"), "--wav", dir.file("w/")});
    ASSERT_TRUE(wait_until([&] { return read_file_text(tool->err).find("listening on") != std::string::npos; },
                           std::chrono::seconds(30)))
        << read_file_text(tool->err);

    rtp_sender sender(first, 0);
    const ip_address ip("127.0.0.1");
    // Call i's packets are numbered from 1000 i: each number's payload differs from every other's.
    for (std::uint16_t p = 0; p < PACKETS; ++p) {
        for (std::uint16_t i = 0; i < CALLS; ++i) {
            sender.target = socket_address(&ip, static_cast<std::uint16_t>(first + i));
            ASSERT_TRUE(sender.send(static_cast<std::uint16_t>(1000 * i + p)));
        }
    }
    const auto wav_of = [&](std::uint16_t i) { return dir.file("w/" + std::to_string(first + i) + ".wav"); };
    // Every call's audio is in its temporary file, settled, before the end is asked for.
    ASSERT_TRUE(wait_until(
        [&] {
            std::size_t complete = 0;
            for (const auto& entry : std::filesystem::directory_iterator(dir.file("w")))
                complete += load_wav(entry.path().string()).size() == PACKETS * rtp_sender::CHUNK;
            return complete == CALLS;
        },
        std::chrono::seconds(30)));
    ASSERT_EQ(kill(tool->pid, SIGINT), 0);
    ASSERT_EQ(tool->wait(), 0) << read_file_text(tool->err);
    err = read_file_text(tool->err);

    for (std::uint16_t i = 0; i < CALLS; ++i) {
        SCOPED_TRACE(first + i);
        std::vector<unsigned char> expected;
        for (std::uint16_t p = 0; p < PACKETS; ++p) {
            const std::vector<unsigned char> chunk = sender.chunk_of(static_cast<std::uint16_t>(1000 * i + p));
            expected.insert(expected.end(), chunk.begin(), chunk.end());
        }
        ASSERT_EQ(load_wav(wav_of(i)), expected);
        EXPECT_NE(err.find(std::to_string(first + i) + ": received 10 packets (0 lost), 3200 bytes (0.20 s of audio) in "),
                  std::string::npos);
        const command_result analysed = run_command(built_program("voxsift") + " analyze '" + wav_of(i) + "'");
        ASSERT_EQ(analysed.exit_code, 0) << analysed.err;
        const std::string listened = read_file_text(dir.file("f/" + std::to_string(first + i) + ".csv"));
        EXPECT_EQ(lines_in(listened), lines_in(analysed.out) + 1);
        EXPECT_EQ(listened.substr(0, analysed.out.size()), analysed.out);
    }
}

}  // namespace
