#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "server/engine/g711_alaw_codec.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"
#include "tests/tools/listening_port.h"
#include "tests/tools/wav_samples.h"

namespace {

constexpr int WAIT_MS = 60000;  // generous: the recorder listens in far less, also under Wine

std::string voxsift() { return built_program("voxsift"); }

// The example as A-law carries it: each sample encoded and decoded again.
std::vector<unsigned char> through_alaw(const std::vector<unsigned char>& pcm)
{
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(pcm[i] | (pcm[i + 1] << 8));
        const auto back = static_cast<std::uint16_t>(g711_alaw_codec::decode_sample(g711_alaw_codec::encode_sample(sample)));
        out.push_back(static_cast<unsigned char>(back & 0xFF));
        out.push_back(static_cast<unsigned char>(back >> 8));
    }
    return out;
}

// What `send` streams over loopback, recorded: the example's audio as A-law carries it, and
// the file byte for byte the one kept beside this test, which the Linux build recorded, so
// both platforms save the same stream alike.
TEST(voxsift_record_loopback, records_a_sent_file_over_loopback_into_the_kept_file)
{
    temp_dir dir;
    const std::string out = dir.file("out"), err = dir.file("err");
    const std::string example = VARNEL_SOURCE_DIR "/examples/chirp_vowels.wav";
    command_result recorded{};
    std::thread recorder([&] {
        recorded = run_command(voxsift() + " record --listen 127.0.0.1:0 --seconds 10 -o '" + dir.file("call.wav") + "'",
                               "", out, err);
    });
    // The sending starts once the recorder listens; its three seconds then fall well inside
    // the ten the recorder listens for.
    const std::uint16_t port = listening_port(err, std::chrono::milliseconds(WAIT_MS));
    command_result sent{-1, "", "the recorder never listened"};
    if (port != 0)
        sent = run_command(voxsift() + " send '" + example + "' 127.0.0.1:" + std::to_string(port) +
                           " --codec pcma --packet-ms 30");
    recorder.join();
    ASSERT_NE(port, 0) << recorded.err;
    ASSERT_EQ(sent.exit_code, 0) << sent.err;
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    EXPECT_EQ(recorded.out.rfind("recorded 100 packets, 48000 bytes (3.00 s of audio) in ", 0), 0u) << recorded.out;
    EXPECT_EQ(recorded.err.find('\r'), std::string::npos) << "no live line when standard error is a file";
    EXPECT_EQ(load_wav(dir.file("call.wav")), through_alaw(load_wav(example)));
    EXPECT_EQ(read_file_bytes(dir.file("call.wav")), read_file_bytes(VARNEL_SOURCE_DIR "/tests/tools/recorded_send.wav"));
}

}  // namespace
