/*
 * Checks how a WAV header is judged, reading built files from memory either as a plain file or as
 * a stream. The flag matters where the declared length cannot be believed: the same bytes can be
 * damaged or unreadable as a file and acceptable as a stream. Plain files are also written to
 * disk, so that the library's own check can be held against the header's verdict.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/wav_facts.h"
#include "common/io/memory_stream.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_builder.h"

namespace {

bool facts_of(const std::vector<unsigned char>& bytes, bool stream, wav_facts& facts)
{
    memory_stream in(memory_stream::DEFAULT_MEMORY_BLOCK_SIZE);
    in.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // Writing leaves the position at the end, so without going back to the start the read would
    // find no header.
    in.seek_position(seek_begin, 0);
    return facts.read(in, stream);
}

// The verdict is check_wav_file's code for the same file, and 6 for an acceptable one cut
// short; a stream whose data chunk declares 0 or 0xFFFFFFFF bytes goes on to its end.
TEST(wav_facts, judge_as_the_library_and_take_a_stream_of_unknown_length_to_its_end)
{
    struct case_ {
        const char* name;
        std::string options;
        bool stream;
        int verdict;
        const char* reason;
        bool to_the_end;
    };
    // Durations come from the declared bytes at 16000 a second: 4294967295 / 16000 gives 268435.46
    // s. The last row shows that running to the end excuses only the length, as a wrong rate is
    // still refused.
    const case_ cases[] = {
        {"acceptable", "", false, VOXSIFT_WAV_OK, "", false},
        {"no samples", "--bytes 0", false, VOXSIFT_WAV_UNREADABLE, "not a readable WAV file with samples", false},
        {"eight bits, stereo: bits first", "--bits 8 --channels 2", false, VOXSIFT_WAV_BAD_BITS,
         "bits per sample other than 16", false},
        {"stereo", "--channels 2", false, VOXSIFT_WAV_BAD_CHANNELS, "more than one channel", false},
        {"mu-law", "--tag 7", false, VOXSIFT_WAV_BAD_FORMAT, "not PCM", false},
        {"wideband", "--rate 16000", false, VOXSIFT_WAV_BAD_RATE, "sample rate other than 8000 Hz", false},
        {"cut short", "--declare 16000", false, wav_facts::DAMAGED, "declares 1.00 s of audio, holds 0.02 s", false},
        {"a file declaring the largest length", "--declare 4294967295", false, wav_facts::DAMAGED,
         "declares 268435.46 s of audio, holds 0.02 s", false},
        {"a file declaring nothing", "--declare 0", false, VOXSIFT_WAV_UNREADABLE,
         "not a readable WAV file with samples", false},
        {"a stream declaring the largest length", "--declare 4294967295", true, VOXSIFT_WAV_OK, "", true},
        {"a stream declaring nothing", "--declare 0", true, VOXSIFT_WAV_OK, "", true},
        {"a stream of known length", "", true, VOXSIFT_WAV_OK, "", false},
        {"a stream declaring nothing in another format", "--declare 0 --rate 16000", true, VOXSIFT_WAV_BAD_RATE,
         "sample rate other than 8000 Hz", true},
    };
    temp_dir dir;
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> bytes = wav_builder::from_options(c.options).bytes();
        wav_facts facts;
        ASSERT_TRUE(facts_of(bytes, c.stream, facts));
        EXPECT_EQ(facts.verdict(), c.verdict);
        EXPECT_EQ(facts.reason(facts.verdict()), c.reason);
        EXPECT_EQ(facts.to_the_end, c.to_the_end);
        EXPECT_EQ(facts.offset, 44);
        // check_wav_file takes a path and has no notion of a stream, so only plain files can be
        // compared.
        if (c.stream) continue;
        write_file_bytes(dir.file("x.wav"), bytes);
        const int library = check_wav_file(dir.file("x.wav").c_str());
        // header_verdict is compared here, not verdict, because DAMAGED is the kit's own addition
        // for audio cut short.
        EXPECT_EQ(facts.header_verdict(), library);
    }
    wav_facts facts;
    // Four bytes are too few for a header, so read itself fails; the refused formats above read
    // well and differ only in their verdict.
    EXPECT_FALSE(facts_of({'R', 'I', 'F', 'F'}, false, facts));
}

}  // namespace
