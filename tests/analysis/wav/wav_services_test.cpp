#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/wav/wav_services.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

void put(std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<unsigned char>(value >> (8 * k)));
}

// A canonical RIFF WAVE file: a format chunk of 16 bytes, then the data chunk.
std::vector<unsigned char> wav(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                               std::uint32_t data_bytes)
{
    std::vector<unsigned char> out{'R', 'I', 'F', 'F'};
    put(out, 36 + data_bytes, 4);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<unsigned char>(c));
    put(out, 16, 4);
    put(out, tag, 2);
    put(out, channels, 2);
    put(out, rate, 4);
    put(out, rate * channels * bits / 8, 4);
    put(out, channels * bits / 8, 2);
    put(out, bits, 2);
    for (char c : std::string("data")) out.push_back(static_cast<unsigned char>(c));
    put(out, data_bytes, 4);
    out.resize(out.size() + data_bytes, 0x11);
    return out;
}

struct case_ {
    const char* name;
    std::vector<unsigned char> file;
    int check;
    bool loads;
};

TEST(wav_services, check_and_load_agree_on_what_the_analysis_takes)
{
    const std::vector<case_> cases = {
        {"accepted", wav(1, 1, 8000, 16, 320), 0, true},
        {"no_data", wav(1, 1, 8000, 16, 0), 1, false},
        {"not_riff", {'h', 'e', 'l', 'l', 'o'}, 1, false},
        {"eight_bits", wav(1, 1, 8000, 8, 320), 2, false},
        {"stereo", wav(1, 2, 8000, 16, 320), 3, false},
        {"mu_law", wav(7, 1, 8000, 16, 320), 4, false},
        {"wideband", wav(1, 1, 16000, 16, 320), 5, false},
    };
    temp_dir dir;
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".wav");
        write_file_bytes(path, c.file);
        EXPECT_EQ(wav_services::check(path.c_str()), c.check);
        unsigned int size = 0;
        const std::unique_ptr<unsigned char[]> data(static_cast<unsigned char*>(wav_services::load(path.c_str(), &size)));
        ASSERT_EQ(data != nullptr, c.loads);
        if (c.loads) {
            ASSERT_EQ(size, 320u);
            EXPECT_EQ(std::vector<unsigned char>(data.get(), data.get() + size), std::vector<unsigned char>(320, 0x11));
        }
    }
}

TEST(wav_services, saved_samples_load_back_unchanged)
{
    temp_dir dir;
    for (const std::size_t length : {std::size_t{1}, std::size_t{320}, std::size_t{16001}}) {
        SCOPED_TRACE(length);
        const std::vector<unsigned char> samples = byte_ramp(length);
        const std::string path = dir.file("saved.wav");
        ASSERT_EQ(wav_services::save(samples.data(), static_cast<unsigned int>(length), path.c_str()), 1);
        unsigned int size = 0;
        const std::unique_ptr<unsigned char[]> data(static_cast<unsigned char*>(wav_services::load(path.c_str(), &size)));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(data.get(), data.get() + size), samples);
    }
    EXPECT_EQ(wav_services::save("ab", 2, dir.file("missing/x.wav").c_str()), 0);
    EXPECT_EQ(wav_services::check(dir.file("missing.wav").c_str()), 1);
}

}  // namespace
