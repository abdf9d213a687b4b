/*
 * Writes WAV files into a temporary directory and compares what wav_services reports about them
 * with what it loads. check gives 0 for a file that load accepts and a code for the reason
 * otherwise, and a second test sends samples through save and load.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/wav/wav_services.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_builder.h"

namespace {

// The name also serves as the file name, so it has to be unique and valid in a path.
struct case_ {
    const char* name;
    std::vector<unsigned char> file;
    int check;
    bool loads;
};

TEST(wav_services, check_and_load_agree_on_what_the_analysis_takes)
{
    // Each refused format changes one property of the accepted file, so every code from 2 to 5 has
    // a single cause. Code 1 covers a file without samples as well as one that is no RIFF file.
    const std::vector<case_> cases = {
        {"accepted", wav_builder().bytes(), 0, true},
        {"no_data", wav_builder().data_bytes(0).bytes(), 1, false},
        {"not_riff", {'h', 'e', 'l', 'l', 'o'}, 1, false},
        {"eight_bits", wav_builder().bits(8).bytes(), 2, false},
        {"stereo", wav_builder().channels(2).bytes(), 3, false},
        {"mu_law", wav_builder().tag(7).bytes(), 4, false},
        {"wideband", wav_builder().rate(16000).bytes(), 5, false},
    };
    temp_dir dir;
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".wav");
        write_file_bytes(path, c.file);
        EXPECT_EQ(wav_services::check(path.c_str()), c.check);
        unsigned int size = 0;
        // load hands over an array that the caller must free, so the pointer is owned from the
        // start, even if a check below ends the test.
        const std::unique_ptr<unsigned char[]> data(static_cast<unsigned char*>(wav_services::load(path.c_str(), &size)));
        ASSERT_EQ(data != nullptr, c.loads);
        if (c.loads) {
            ASSERT_EQ(size, 320u);
            EXPECT_EQ(std::vector<unsigned char>(data.get(), data.get() + size), wav_builder::samples(320));
        }
    }
}

TEST(wav_services, saved_samples_load_back_unchanged)
{
    temp_dir dir;
    // RIFF pads a chunk of odd length to an even one; with 1 and 16001 bytes, a pad byte taken for
    // a sample would show.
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
    // The directory does not exist, so the file cannot be made and save reports 0.
    EXPECT_EQ(wav_services::save("ab", 2, dir.file("missing/x.wav").c_str()), 0);
    EXPECT_EQ(wav_services::check(dir.file("missing.wav").c_str()), 1);
}

}  // namespace
