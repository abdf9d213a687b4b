#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <vector>

#include "analysis/kit/features/converted_audio.h"
#include "tests/analysis/kit/features/sound_files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

bool read_all(converted_audio& audio, std::vector<unsigned char>& pcm, std::string& why)
{
    while (!audio.ended())
        if (!audio.read(pcm, why)) return false;
    return true;
}

// One round trip per input format: a sine written by libsndfile comes out at 8000 Hz, one
// channel, at the mean level of its channels. Lossless inputs match the sine computed here
// sample by sample (to 2 in 16 bits, away from the edges, where the resampler's filter
// rings on the sine's sudden start and end); lossy ones keep its level and little else.
TEST(converted_audio, takes_each_format_to_the_analysis_format)
{
    struct case_ {
        const char* name;
        const char* file;
        int format, rate, channels;
        bool lossless;
    };
    const case_ cases[] = {
        {"16 kHz stereo WAV", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, true},
        {"24-bit WAV at 44.1 kHz", "b.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 1, true},
        {"32-bit WAV at 96 kHz", "c.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 96000, 1, true},
        {"8-bit WAV at 11.025 kHz", "d.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 11025, 1, false},
        {"extensible header, float, 48 kHz stereo", "e.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 48000, 2, true},
        {"extensible header, 8 kHz mono 16-bit", "f.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 8000, 1, true},
        {"FLAC at 22.05 kHz", "g.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 1, true},
        {"Ogg Vorbis, 44.1 kHz stereo", "h.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, false},
        {"Opus, 48 kHz", "i.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, false},
        {"MP3, 44.1 kHz stereo", "j.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, false},
    };
    temp_dir dir;
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.file);
        ASSERT_TRUE(write_sine_file(path, c.format, c.rate, c.channels));
        converted_audio audio;
        std::string why;
        ASSERT_TRUE(audio.open_file(path, why)) << why;
        EXPECT_EQ(audio.facts().rate, c.rate);
        EXPECT_EQ(audio.facts().channels, c.channels);
        std::vector<unsigned char> pcm;
        ASSERT_TRUE(read_all(audio, pcm, why)) << why;
        const std::vector<double> got = samples_of(pcm);
        const double level = mixed_level(c.channels) * 32768;
        EXPECT_EQ(audio.clipped(), 0u);
        if (c.lossless) {
            ASSERT_EQ(got.size(), 8000u);
            for (std::size_t n = 400; n < 7600; ++n)
                ASSERT_NEAR(got[n], level * std::sin(2 * TEST_PI * 440.0 * static_cast<double>(n) / 8000), 2.0)
                    << "sample " << n;
        } else {
            // Codecs pad and delay by their frames: about a second still, the sine within it.
            ASSERT_NEAR(static_cast<double>(got.size()), 8000.0, 800.0);
            const sine_fit fit = fit_sine(got, 440.0, 1600, 6400);
            EXPECT_NEAR(fit.amplitude, level, 0.03 * level);
            EXPECT_LT(fit.residual, 0.02 * level);
        }
    }
}

// At 8000 Hz, one channel, the samples are the file's own, and values beyond 16 bits are
// held at its ends; halves round to the even integer.
TEST(converted_audio, keeps_8_khz_samples_and_holds_the_rest_in_range)
{
    temp_dir dir;
    const std::string path = dir.file("float.wav");
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    const float values[] = {0.25f, -1.5f, 1.5f, 0.5f / 32768, 1.5f / 32768, -2.5f / 32768, 32767.0f / 32768, -1.0f};
    ASSERT_EQ(sf_writef_float(file, values, 8), 8);
    sf_close(file);

    converted_audio audio;
    std::string why;
    ASSERT_TRUE(audio.open_file(path, why)) << why;
    std::vector<unsigned char> pcm;
    ASSERT_TRUE(read_all(audio, pcm, why)) << why;
    EXPECT_EQ(samples_of(pcm), (std::vector<double>{8192, -32768, 32767, 0, 2, -2, 32767, -32768}));
    EXPECT_EQ(audio.clipped(), 2u);
    EXPECT_EQ(audio.samples(), 8u);
}

// Long inputs go in runs of bounded size: a minute at 44.1 kHz in runs of 1024 frames.
TEST(converted_audio, reads_in_runs)
{
    temp_dir dir;
    const std::string path = dir.file("long.flac");
    ASSERT_TRUE(write_sine_file(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 60.0));
    converted_audio audio(1024);
    std::string why;
    ASSERT_TRUE(audio.open_file(path, why)) << why;
    std::size_t runs = 0, largest = 0, total = 0;
    std::vector<unsigned char> pcm;
    while (!audio.ended()) {
        pcm.clear();
        ASSERT_TRUE(audio.read(pcm, why)) << why;
        ++runs;
        largest = std::max(largest, pcm.size());
        total += pcm.size();
    }
    EXPECT_EQ(total, 2u * 8000 * 60);
    EXPECT_GT(runs, 2000u);
    // 1024 frames at 44.1 kHz make 186 samples; the filter gives them in bursts of a few runs.
    EXPECT_LE(largest, 16384u);
}

// A stream in small pieces gives the bytes of its file: a WAV with a chunk after its
// audio (which a stream cannot look ahead to), and one whose sizes say "unknown", as a
// writer into a pipe leaves them.
TEST(converted_audio, reads_a_stream_as_its_file)
{
    temp_dir dir;
    const std::string path = dir.file("a.wav");
    ASSERT_TRUE(write_sine_file(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2));
    std::vector<unsigned char> with_list = read_file_bytes(path);
    const unsigned char list[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    with_list.insert(with_list.end(), list, list + sizeof list);
    with_list[4] = static_cast<unsigned char>(with_list[4] + sizeof list);  // the RIFF size
    std::vector<unsigned char> unknown_sizes = read_file_bytes(path);
    for (std::size_t at : {4u, 40u})
        for (std::size_t i = 0; i < 4; ++i) unknown_sizes[at + i] = 0xFF;
    ASSERT_EQ(std::string(unknown_sizes.begin() + 36, unknown_sizes.begin() + 40), "data");

    converted_audio from_file;
    std::string why;
    ASSERT_TRUE(from_file.open_file(path, why)) << why;
    std::vector<unsigned char> want;
    ASSERT_TRUE(read_all(from_file, want, why)) << why;
    for (const std::vector<unsigned char>* bytes : {&with_list, &unknown_sizes}) {
        std::size_t at = 0;
        converted_audio from_stream(300);
        ASSERT_TRUE(from_stream.open_stream(
            [&](unsigned char* to, std::size_t count) -> long long {
                const std::size_t n = std::min<std::size_t>({count, 333, bytes->size() - at});
                std::copy(bytes->begin() + static_cast<std::ptrdiff_t>(at),
                          bytes->begin() + static_cast<std::ptrdiff_t>(at + n), to);
                at += n;
                return static_cast<long long>(n);
            },
            why))
            << why;
        std::vector<unsigned char> got;
        ASSERT_TRUE(read_all(from_stream, got, why)) << why;
        EXPECT_EQ(got, want);
    }
}

// A stream that fails half-way is a failed read, not an early end.
TEST(converted_audio, tells_a_failed_stream_from_its_end)
{
    temp_dir dir;
    const std::string path = dir.file("a.flac");
    ASSERT_TRUE(write_sine_file(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 1, 10.0));
    const std::vector<unsigned char> bytes = read_file_bytes(path);
    std::size_t at = 0;
    converted_audio audio(512);
    std::string why;
    ASSERT_TRUE(audio.open_stream(
        [&](unsigned char* to, std::size_t count) -> long long {
            if (at > bytes.size() / 2) return -1;
            const std::size_t n = std::min<std::size_t>({count, 1000, bytes.size() - at});
            std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n), to);
            at += n;
            return static_cast<long long>(n);
        },
        why))
        << why;
    std::vector<unsigned char> pcm;
    EXPECT_FALSE(read_all(audio, pcm, why));
    EXPECT_EQ(why, "could not be read");
}

TEST(converted_audio, names_what_it_cannot_read)
{
    temp_dir dir;
    write_file_bytes(dir.file("text.wav"), std::vector<unsigned char>(200, 'x'));
    write_file_bytes(dir.file("empty.wav"), {});
    struct case_ {
        const char* name;
        std::string path;
    };
    const case_ cases[] = {
        {"not audio", dir.file("text.wav")},
        {"empty", dir.file("empty.wav")},
        {"missing", dir.file("none.wav")},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        converted_audio audio;
        std::string why;
        EXPECT_FALSE(audio.open_file(c.path, why));
        EXPECT_EQ(why.rfind("could not be read as audio: ", 0), 0u) << why;
    }
}

}  // namespace
