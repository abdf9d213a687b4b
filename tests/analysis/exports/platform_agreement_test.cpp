#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "server/engine/rtp_media_stream.h"
#include "server/engine/socket_io_service.h"
#include "server/net/net_socket.h"
#include "server/net/rtp_packet.h"
#include "server/net/socket_address.h"
#include "tests/support/file_bytes.h"
#include "tests/support/loopback.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/support/wav_builder.h"

// Every build, whatever its platform, compiler or FFTW, gives what the kept files under
// tests/analysis/fixtures hold: the features to rounding, the WAV results and the recorded
// stream byte for byte. VARNEL_REFRESH_FIXTURES=1 rewrites them (after a deliberate change).

namespace {

const std::string FIXTURES = VARNEL_SOURCE_DIR "/tests/analysis/fixtures/";

bool refreshing()
{
    const char* value = std::getenv("VARNEL_REFRESH_FIXTURES");
    // Only the exact text 1 counts: unset, empty, 0 or true all leave the kept files alone. The
    // null check comes first because a std::string must not be built from a null pointer.
    return value != nullptr && std::string(value) == "1";
}

std::vector<double> read_values(const std::string& path)
{
    std::istringstream in(read_file_text(path));
    std::vector<double> values;
    // strtod gives 0 for a line without a number, so a blank line counts as a value and shows up
    // as a size mismatch.
    for (std::string line; std::getline(in, line);) values.push_back(std::strtod(line.c_str(), nullptr));
    return values;
}

void write_values(const std::string& path, const std::vector<double>& values)
{
    std::string text;
    char line[64];
    for (double v : values) {
        // 17 significant digits are enough for strtod to give back the same double, so the file
        // adds no error of its own to the comparison. The longest such text, as in
        // -1.2345678901234567e-308, has 24 characters, well within the 64 of line.
        std::snprintf(line, sizeof line, "%.17g\n", v);
        text += line;
    }
    write_file_bytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// One second of 16-bit noise from a fixed generator (the same integers everywhere), so every
// filter holds real energy: a filter that sees only an FFT's rounding noise would differ
// from plan to plan by far more than rounding.
std::vector<unsigned char> noise_pcm(int amplitude)
{
    std::uint32_t state = 12345;
    std::vector<unsigned char> pcm;
    for (int i = 0; i < 8000; ++i) {
        state = state * 1664525u + 1013904223u;
        // Takes the upper 16 bits, 0 to 65535, and folds them into -amplitude to amplitude - 1,
        // which fits 16 bits up to amplitude 32768. The first state is 87628868, so with amplitude
        // 64 the upper bits are 1337, 1337 % 128 is 57 and the sample is -7, stored low byte first
        // as F9 FF.
        const int sample = static_cast<int>(state >> 16) % (2 * amplitude) - amplitude;
        const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample));
        pcm.push_back(static_cast<unsigned char>(bits & 0xFF));
        pcm.push_back(static_cast<unsigned char>(bits >> 8));
    }
    return pcm;
}

TEST(platform_agreement, features_of_fixed_noise_match_the_kept_values)
{
    struct case_ {
        const char* name;
        int amplitude;
        unsigned int features;
        unsigned int frame_ms;
        const char* fixture;
    };
    const case_ cases[] = {
        {"loud, 20 filters, 20 ms", 32768, 20, 20, "noise_features_20_20.txt"},
        {"quiet, 13 filters, 32 ms", 64, 13, 32, "noise_features_13_32.txt"},
        {"loud, 40 filters, 25 ms", 30000, 40, 25, "noise_features_40_25.txt"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> pcm = noise_pcm(c.amplitude);
        // 16 bytes are 1 ms of this PCM, so the buffer has one row of features per millisecond:
        // 16000 / 16 * 20 = 20000 doubles in the first case. size reports how many were filled,
        // and the resize below drops the rest.
        std::vector<double> values(pcm.size() / 16 * c.features);
        unsigned int size = 0;
        ASSERT_EQ(analyze_mem_to_mem(pcm.data(), static_cast<unsigned int>(pcm.size()), c.features, c.frame_ms,
                                     values.data(), &size),
                  1);
        values.resize(size);
        if (refreshing()) write_values(FIXTURES + c.fixture, values);
        const std::vector<double> expected = read_values(FIXTURES + c.fixture);
        ASSERT_EQ(values.size(), expected.size());
        // Without this, an empty result would match an empty kept file.
        ASSERT_GT(expected.size(), 0u);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // FFTW's builds and plans differ in their last bits, never more.
            const double bound = 1e-12 * std::fmax(std::fabs(expected[i]), std::fabs(values[i]));
            // The bound is relative to the larger magnitude: around 50 it is 5e-11. Two zeros give
            // a bound of 0 and still pass, while a NaN fails, since comparisons with it are false.
            EXPECT_LE(std::fabs(values[i] - expected[i]), bound) << "value " << i;
        }
    }
}

TEST(platform_agreement, kept_wav_files_check_and_load_alike)
{
    struct case_ {
        const char* file;
        int check;
        std::size_t samples;  // bytes loaded; 0 when the load fails
    };
    const case_ cases[] = {
        {"wave_320.wav", 0, 320},   {"chunks_322.wav", 0, 322},   {"odd_33.wav", 0, 33},
        {"rate_16000.wav", 5, 0},   {"stereo.wav", 3, 0},         {"alaw.wav", 4, 0},
        {"empty_data.wav", 1, 0},   {"no_format.wav", 1, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = FIXTURES + "wav/" + c.file;
        EXPECT_EQ(check_wav_file(path.c_str()), c.check);
        unsigned int size = 0;
        void* loaded = load_wav_file_to_mem(path.c_str(), &size);
        // A refused file must give a null pointer; any other result is a buffer that the caller
        // hands back through memory_free.
        if (c.samples == 0) {
            EXPECT_EQ(loaded, nullptr);
            continue;
        }
        ASSERT_NE(loaded, nullptr);
        const unsigned char* p = static_cast<const unsigned char*>(loaded);
        EXPECT_EQ(std::vector<unsigned char>(p, p + size), wav_builder::samples(c.samples));
        memory_free(loaded);
    }
}

TEST(platform_agreement, saved_wav_files_match_the_kept_bytes)
{
    struct case_ {
        const char* name;
        std::size_t bytes;
        const char* fixture;
    };
    const case_ cases[] = {{"even length", 640, "saved_640.wav"}, {"odd length", 33, "saved_33.wav"}};
    temp_dir dir;
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> samples = wav_builder::samples(c.bytes);
        const std::string path = dir.file(c.fixture);
        ASSERT_EQ(save_memory_to_wav(samples.data(), static_cast<unsigned int>(samples.size()), path.c_str()), 1);
        if (refreshing()) write_file_bytes(FIXTURES + "wav/" + c.fixture, read_file_bytes(path));
        const std::vector<unsigned char> expected = read_file_bytes(FIXTURES + "wav/" + c.fixture);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(read_file_bytes(path), expected);
    }
}

struct stream_release {
    void operator()(rtp_media_stream* stream) const
    {
        stream->destroy();
        delete stream;
    }
};

bool wait_collected(rtp_media_stream* stream, unsigned int bytes)
{
    return wait_until([&] { return voxsift_stream_get_collected(stream, 0) >= bytes; }, std::chrono::seconds(5));
}

TEST(platform_agreement, a_stream_recorded_on_loopback_matches_the_kept_bytes)
{
    socket_io_service service;
    ASSERT_TRUE(service.start());
    std::unique_ptr<rtp_media_stream, stream_release> recorder(create_voxsift_stream("recorder", &service));
    ASSERT_NE(recorder, nullptr);
    std::vector<unsigned char> buffer(4000, 0xEE);
    ASSERT_EQ(voxsift_stream_start_collect(recorder.get(), buffer.data(), static_cast<unsigned int>(buffer.size())),
              1);

    net_socket peer;
    const socket_address local = loopback();
    ASSERT_TRUE(peer.bind(&local));
    const socket_address remote = loopback("127.0.0.1", recorder->get_local_port());
    // mu-law, then a lost packet (filled in), then A-law; one packet at a time, each
    // waited for, so the order on the wire is the order sent. The first is held until the
    // second, in sequence, makes its sender the source.
    struct packet_ {
        std::uint16_t sequence;
        std::uint8_t payload_type;
        unsigned int collected;  // bytes collected once it has arrived
    };
    const packet_ packets[] = {{100, 0, 0}, {101, 0, 640}, {103, 0, 1280}, {104, 8, 1600}, {105, 8, 1920}};
    for (const packet_& p : packets) {
        SCOPED_TRACE(p.sequence);
        rtp_packet rtp;
        rtp.set_sequence_number(p.sequence);
        rtp.set_payload_type(p.payload_type);
        rtp.set_timestamp(p.sequence * 160u);
        rtp.set_ssrc(0x1234);
        std::vector<std::uint8_t> payload(160);
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(p.sequence * 7 + i * 3);
        rtp.set_payload(payload.data(), static_cast<std::uint32_t>(payload.size()));
        std::vector<std::uint8_t> datagram(rtp.get_packet_length());
        ASSERT_EQ(rtp.write_packet(datagram.data(), static_cast<std::uint32_t>(datagram.size())), datagram.size());
        ASSERT_EQ(peer.send_to(datagram.data(), static_cast<std::uint32_t>(datagram.size()), &remote), datagram.size());
        ASSERT_TRUE(wait_collected(recorder.get(), p.collected));
    }
    ASSERT_EQ(voxsift_stream_stop_collect(recorder.get(), 0), 1);
    const unsigned int collected = voxsift_stream_get_collected(recorder.get(), 0);
    ASSERT_EQ(collected, 1920u);
    const std::vector<unsigned char> recorded(buffer.begin(), buffer.begin() + collected);
    if (refreshing()) write_file_bytes(FIXTURES + "recorded_stream.raw", recorded);
    EXPECT_EQ(recorded, read_file_bytes(FIXTURES + "recorded_stream.raw"));
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin() + collected, buffer.end()),
              std::vector<unsigned char>(buffer.size() - collected, 0xEE));
    recorder.reset();
    service.stop();
}

}  // namespace
