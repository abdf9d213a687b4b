#include "server/engine/g711_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "server/engine/g711_alaw_codec.h"
#include "server/engine/g711_ulaw_codec.h"

// The reference below is built from the segment layout of ITU-T G.711 (Tables 1a and 2a):
// per segment its first decision value and its step, 16 equal steps each, decoded to the
// middle of the step. 16-bit samples become the law's uniform code by dropping low bits
// (3 for A-law's 13 bits, 2 for mu-law's 14), and a negative sample is coded by the
// magnitude of its one's complement, as the ITU-T G.191 reference software does.
namespace {

struct law {
    const char* name;
    int drop_bits;
    int segment_start[8];  // first decision value of each segment, uniform code units
    int max_magnitude;     // magnitudes above it take the last step
    int line_xor;          // how the code is inverted on the line
};

// A-law: segments 0 and 1 share a step of 2; each later one doubles both span and step.
const law a_law = {"a-law", 3, {0, 32, 64, 128, 256, 512, 1024, 2048}, 4095, 0x55};
// mu-law: step 2 << segment; the first step of segment 0 is half wide (0 decodes to 0).
const law mu_law = {"mu-law", 2, {-1, 31, 95, 223, 479, 991, 2015, 4063}, 8158, 0x7f};

int step_of(const law& l, int segment)
{
    if (l.line_xor == 0x55) return segment == 0 ? 2 : 1 << segment;
    return 2 << segment;
}

std::uint8_t reference_encode(const law& l, int sample)
{
    const bool positive = sample >= 0;
    int magnitude = (positive ? sample : -sample - 1) >> l.drop_bits;
    if (magnitude > l.max_magnitude) magnitude = l.max_magnitude;
    int segment = 7;
    while (segment > 0 && magnitude < l.segment_start[segment]) --segment;
    int step = (magnitude - l.segment_start[segment]) / step_of(l, segment);
    if (step > 15) step = 15;
    const int code = (positive ? 0x80 : 0) | (segment << 4) | step;
    return static_cast<std::uint8_t>(code ^ l.line_xor);
}

int reference_decode(const law& l, std::uint8_t line_code)
{
    const int code = line_code ^ l.line_xor;
    const int segment = (code >> 4) & 7;
    const int step = code & 15;
    const int width = step_of(l, segment);
    // The middle of the step, scaled back to 16 bits; mu-law's first step is [0, 1).
    int middle2 = 2 * (l.segment_start[segment] + step * width) + width;  // twice the middle
    if (l.line_xor == 0x7f && segment == 0 && step == 0) middle2 = 0;
    const int value = (middle2 << l.drop_bits) / 2;
    return (code & 0x80) != 0 ? value : -value;
}

std::vector<std::uint8_t> pcm_bytes(const std::vector<int>& samples)
{
    std::vector<std::uint8_t> bytes;
    for (int s : samples) {
        bytes.push_back(static_cast<std::uint8_t>(s & 0xff));
        bytes.push_back(static_cast<std::uint8_t>((s >> 8) & 0xff));
    }
    return bytes;
}

}  // namespace

TEST(g711_codec, reference_agrees_with_the_published_end_points)
{
    // Values every G.711 table gives: the codes of zero and of full scale.
    EXPECT_EQ(reference_encode(mu_law, 0), 0xff);
    EXPECT_EQ(reference_encode(mu_law, -1), 0x7f);
    EXPECT_EQ(reference_encode(mu_law, 32767), 0x80);
    EXPECT_EQ(reference_encode(mu_law, -32768), 0x00);
    EXPECT_EQ(reference_decode(mu_law, 0x80), 32124);
    EXPECT_EQ(reference_decode(mu_law, 0xff), 0);
    EXPECT_EQ(reference_encode(a_law, 0), 0xd5);
    EXPECT_EQ(reference_encode(a_law, -1), 0x55);
    EXPECT_EQ(reference_encode(a_law, 32767), 0xaa);
    EXPECT_EQ(reference_encode(a_law, -32768), 0x2a);
    EXPECT_EQ(reference_decode(a_law, 0xd5), 8);
    EXPECT_EQ(reference_decode(a_law, 0xaa), 32256);
    EXPECT_EQ(reference_decode(a_law, 0x2a), -32256);
}

TEST(g711_codec, every_code_word_decodes_to_the_standard_value)
{
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(g711_ulaw_codec::decode_sample(static_cast<std::uint8_t>(code)),
                  reference_decode(mu_law, static_cast<std::uint8_t>(code)));
        EXPECT_EQ(g711_alaw_codec::decode_sample(static_cast<std::uint8_t>(code)),
                  reference_decode(a_law, static_cast<std::uint8_t>(code)));
    }
}

TEST(g711_codec, every_sample_encodes_to_the_standard_code_word)
{
    int ulaw_mismatches = 0;
    int alaw_mismatches = 0;
    for (int sample = -32768; sample <= 32767; ++sample) {
        const std::int16_t s = static_cast<std::int16_t>(sample);
        if (g711_ulaw_codec::encode_sample(s) != reference_encode(mu_law, sample)) {
            if (++ulaw_mismatches < 5) ADD_FAILURE() << "mu-law sample " << sample;
        }
        if (g711_alaw_codec::encode_sample(s) != reference_encode(a_law, sample)) {
            if (++alaw_mismatches < 5) ADD_FAILURE() << "a-law sample " << sample;
        }
    }
    EXPECT_EQ(ulaw_mismatches, 0);
    EXPECT_EQ(alaw_mismatches, 0);
}

TEST(g711_codec, buffers_are_little_endian_and_match_the_per_sample_forms)
{
    const std::vector<int> samples = {0, -1, 1, 1000, -1000, 32767, -32768, 12345, -4242};
    const std::vector<std::uint8_t> pcm = pcm_bytes(samples);
    const law* laws[] = {&mu_law, &a_law};
    const g711_ulaw_codec ulaw;
    const g711_alaw_codec alaw;
    const audio_codec* codecs[] = {&ulaw, &alaw};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(laws[i]->name);
        std::vector<std::uint8_t> coded(samples.size());
        ASSERT_EQ(codecs[i]->encode(pcm.data(), static_cast<std::uint32_t>(pcm.size()), coded.data(),
                                    static_cast<std::uint32_t>(coded.size())),
                  samples.size());
        std::vector<int> decoded_samples;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            EXPECT_EQ(coded[k], reference_encode(*laws[i], samples[k]));
            decoded_samples.push_back(reference_decode(*laws[i], coded[k]));
        }
        std::vector<std::uint8_t> decoded(pcm.size());
        ASSERT_EQ(codecs[i]->decode(coded.data(), static_cast<std::uint32_t>(coded.size()), decoded.data(),
                                    static_cast<std::uint32_t>(decoded.size())),
                  pcm.size());
        EXPECT_EQ(decoded, pcm_bytes(decoded_samples));
    }
}

// Every input length, so the samples taken several at a time and the rest one by one
// all decode to the standard values, packed without a gap.
TEST(g711_codec, decodes_every_length_in_place)
{
    const g711_ulaw_codec ulaw;
    const g711_alaw_codec alaw;
    const law* laws[] = {&mu_law, &a_law};
    const audio_codec* codecs[] = {&ulaw, &alaw};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(laws[i]->name);
        for (std::uint32_t length = 0; length <= 11; ++length) {
            SCOPED_TRACE(length);
            std::vector<std::uint8_t> coded(length);
            std::vector<int> expected;
            for (std::uint32_t k = 0; k < length; ++k) {
                coded[k] = static_cast<std::uint8_t>(k * 97 + 13);
                expected.push_back(reference_decode(*laws[i], coded[k]));
            }
            std::vector<std::uint8_t> decoded(2 * length + 4, 0xee);
            const std::uint32_t written = codecs[i]->decode(coded.data(), length, decoded.data(), 2 * length + 4);
            if (length == 0) {
                EXPECT_EQ(written, 0u);
                continue;
            }
            ASSERT_EQ(written, 2 * length);
            const std::vector<std::uint8_t> bytes = pcm_bytes(expected);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), decoded.begin()));
            EXPECT_EQ(decoded[2 * length], 0xee) << "nothing past the samples";
        }
    }
}

TEST(g711_codec, never_writes_past_the_capacity)
{
    const g711_ulaw_codec ulaw;
    const g711_alaw_codec alaw;
    const audio_codec* codecs[] = {&ulaw, &alaw};
    struct case_ {
        const char* name;
        bool encode;
        std::uint32_t input_bytes;
        std::uint32_t capacity;
        std::uint32_t result;
    };
    const case_ cases[] = {
        {"encode fits exactly", true, 320, 160, 160},
        {"encode one short", true, 320, 159, 0},
        {"encode odd input", true, 321, 400, 0},
        {"encode nothing", true, 0, 10, 0},
        {"decode fits exactly", false, 160, 320, 320},
        {"decode one short", false, 160, 319, 0},
        {"decode into nothing", false, 1, 0, 0},
        {"decode nothing", false, 0, 10, 0},
    };
    for (const audio_codec* codec : codecs) {
        for (const case_& c : cases) {
            SCOPED_TRACE(c.name);
            const std::vector<std::uint8_t> input(c.input_bytes, 0x11);
            std::vector<std::uint8_t> output(c.capacity + 16, 0xee);
            EXPECT_EQ((c.encode ? codec->encode(input.data(), c.input_bytes, output.data(), c.capacity)
                                : codec->decode(input.data(), c.input_bytes, output.data(), c.capacity)),
                      c.result);
            for (std::size_t k = c.result; k < output.size(); ++k) ASSERT_EQ(output[k], 0xee) << "byte " << k;
        }
        std::uint8_t buffer[8];
        EXPECT_EQ(codec->encode(nullptr, 2, buffer, 8), 0u);
        EXPECT_EQ(codec->encode(buffer, 2, nullptr, 8), 0u);
        EXPECT_EQ(codec->decode(nullptr, 2, buffer, 8), 0u);
        EXPECT_EQ(codec->decode(buffer, 2, nullptr, 8), 0u);
    }
}
