#include "analysis/kit/kit_listening.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/voxsift_kit.h"
#include "server/net/ip_address.h"
#include "server/net/net_socket.h"
#include "server/net/socket_address.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/rtp_sender.h"

namespace {

constexpr unsigned int WAIT_MS = 30000;  // generous: a frame comes in far less, also under Wine

std::uint16_t port_of(const voxsift_kit_listening* listening)
{
    char text[128];
    voxsift_kit_listen_address(listening, text, sizeof text);
    const std::string address(text);
    return static_cast<std::uint16_t>(std::stoul(address.substr(address.rfind(':') + 1)));
}

bool bindable(std::uint16_t port)
{
    net_socket probe;
    const ip_address ip("127.0.0.1");
    const socket_address at(&ip, port);
    return probe.bind(&at);
}

// Through the C functions a binding calls: each frame as its packet comes, with its port,
// the values of the kit's analysis of the WAV file kept beside; close frees the port.
TEST(kit_listening, gives_each_frame_as_it_comes_and_frees_the_port_at_close)
{
    temp_dir dir;
    const std::string wav = dir.file("call.wav");
    char why[256] = "";
    voxsift_kit_listening* listening = voxsift_kit_listen_open("127.0.0.1:0", 30, 20, 20, wav.c_str(), why, sizeof why);
    ASSERT_NE(listening, nullptr) << why;
    EXPECT_EQ(voxsift_kit_listen_calls(listening), 1u);
    const std::uint16_t port = port_of(listening);
    EXPECT_FALSE(bindable(port));
    rtp_sender sender(port, 8);
    std::vector<double> frames;
    for (std::uint16_t s = 1; s <= 5; ++s) {
        ASSERT_TRUE(sender.send(s));
        // The first packet waits for the second, in sequence, to make its sender the call.
        if (s == 1) continue;
        for (int taken = 0; taken < (s == 2 ? 2 : 1); ++taken) {
            std::vector<double> values(20);
            unsigned short from = 0;
            ASSERT_EQ(voxsift_kit_listen_next(listening, values.data(), &from, WAIT_MS), 1);
            EXPECT_EQ(from, port);
            frames.insert(frames.end(), values.begin(), values.end());
        }
    }
    std::vector<double> none(20);
    unsigned short from = 0;
    EXPECT_EQ(voxsift_kit_listen_next(listening, none.data(), &from, 0), 0) << "nothing more for now";
    EXPECT_EQ(voxsift_kit_listen_dropped(listening), 0u);
    EXPECT_EQ(voxsift_kit_listen_close(listening, why, sizeof why), 1) << why;
    EXPECT_TRUE(bindable(port));

    unsigned int size = 0;
    void* pcm = load_wav_file_to_mem(wav.c_str(), &size);
    ASSERT_NE(pcm, nullptr);
    ASSERT_EQ(size, 5 * rtp_sender::CHUNK);
    std::vector<double> expected(4 * 20);
    unsigned long long count = 0;
    ASSERT_EQ(voxsift_kit_analyze(static_cast<unsigned char*>(pcm), size, 20, 20, expected.data(), &count), 1);
    memory_free(pcm);
    ASSERT_EQ(count, 4u);  // analyze leaves out the frame that ends exactly at the end
    EXPECT_EQ(std::vector<double>(frames.begin(), frames.begin() + 80), expected);
}

// With deltas a frame's line waits for the frames after it: none before the fifth frame for
// order 2, the first then; the last ones come when the call ends (its buffer full), the last
// frame standing in for those beyond it, all of them analyze's of the audio with one more
// sample (the last frame of the call ends at the end of its audio, which analyze leaves out).
TEST(kit_listening, holds_each_line_back_for_the_frames_its_deltas_need)
{
    temp_dir dir;
    const std::string wav = dir.file("call.wav");
    voxsift_kit_options options{};
    options.features = 20;
    options.frame_ms = 20;
    options.mfcc = 10;
    options.deltas = 2;
    char why[256] = "";
    voxsift_kit_listening* listening = voxsift_kit_listen_open_steps("127.0.0.1:0", 1, &options, wav.c_str(), why, sizeof why);
    ASSERT_NE(listening, nullptr) << why;
    rtp_sender sender(port_of(listening), 0);
    std::vector<double> values(30);
    unsigned short from = 0;
    for (std::uint16_t s = 1; s <= 4; ++s) ASSERT_TRUE(sender.send(s));
    EXPECT_EQ(voxsift_kit_listen_next(listening, values.data(), &from, 300), 0) << "four frames make no line";
    ASSERT_TRUE(sender.send(5));
    std::vector<double> frames;
    ASSERT_EQ(voxsift_kit_listen_next(listening, values.data(), &from, WAIT_MS), 1);
    frames.insert(frames.end(), values.begin(), values.end());
    ASSERT_TRUE(sender.send(51));  // past the end of the buffer of a second: the call ends
    int got = 0;
    while ((got = voxsift_kit_listen_next(listening, values.data(), &from, WAIT_MS)) == 1)
        frames.insert(frames.end(), values.begin(), values.end());
    EXPECT_EQ(got, -1);
    EXPECT_EQ(voxsift_kit_listen_close(listening, why, sizeof why), 1) << why;

    unsigned int size = 0;
    void* pcm = load_wav_file_to_mem(wav.c_str(), &size);
    ASSERT_NE(pcm, nullptr);
    ASSERT_EQ(size, 50 * rtp_sender::CHUNK);
    std::vector<unsigned char> audio(static_cast<unsigned char*>(pcm), static_cast<unsigned char*>(pcm) + size);
    memory_free(pcm);
    audio.resize(audio.size() + 2, 0);
    std::vector<double> expected(50 * 30);
    unsigned long long count = 0;
    ASSERT_EQ(voxsift_kit_analyze_steps(audio.data(), audio.size(), &options, expected.data(), &count), 1);
    ASSERT_EQ(count, 50u);
    EXPECT_EQ(frames, expected);
}

TEST(kit_listening, refuses_a_busy_port_with_the_reason)
{
    net_socket holder;
    const ip_address ip("127.0.0.1");
    const socket_address any(&ip, 0);
    ASSERT_TRUE(holder.bind(&any));
    const std::string busy = holder.get_local_address().to_string();
    char why[256] = "";
    EXPECT_EQ(voxsift_kit_listen_open(busy.c_str(), 30, 20, 20, nullptr, why, sizeof why), nullptr);
    EXPECT_EQ(std::string(why), "could not bind a UDP socket to " + busy + ": address in use");
    EXPECT_EQ(voxsift_kit_listen_close(nullptr, why, sizeof why), 1);
}

}  // namespace
