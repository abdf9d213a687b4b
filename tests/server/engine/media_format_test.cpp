/*
 * Checks the lookup of built-in audio formats and codecs by payload type and by encoding name, and
 * that a format built by hand returns its constructor values. The format and codec lookups must
 * agree: a payload type is known to both or gives null from both. Formats found by name are
 * compared by address with those found by number, so both lookups must return the same object.
 */
#include "server/engine/media_format.h"

#include <gtest/gtest.h>

#include "server/engine/audio_codec.h"

TEST(media_format, static_formats_and_codecs_by_payload_type)
{
    struct case_ {
        const char* name;
        std::uint8_t payload_type;
        bool known;
        const char* encoding;
        std::uint8_t silence_code;  // what the codec makes of a zero sample
    };
    const case_ cases[] = {
        {"pcmu", 0, true, "PCMU", 0xff},
        {"pcma", 8, true, "PCMA", 0xd5},
        {"gsm", 3, false, nullptr, 0},
        {"dynamic", 96, false, nullptr, 0},
        {"out of range", 200, false, nullptr, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const media_format* format = media_format::from_payload_type(c.payload_type);
        const audio_codec* codec = audio_codec::from_payload_type(c.payload_type);
        // These two checks are fatal because a known row goes on to dereference both pointers.
        ASSERT_EQ(format != nullptr, c.known);
        ASSERT_EQ(codec != nullptr, c.known);
        if (!c.known) continue;
        EXPECT_EQ(format->get_media_type(), media_type_audio);
        EXPECT_EQ(format->get_channels(), 1u);
        EXPECT_EQ(format->get_clockrate(), 8000u);
        EXPECT_EQ(format->get_payload_type(), c.payload_type);
        EXPECT_STREQ(format->get_encoding_name(), c.encoding);
        const std::uint8_t zero[2] = {0, 0};
        std::uint8_t coded = 0;
        // One 16-bit sample is two bytes in and one code byte out.
        ASSERT_EQ(codec->encode(zero, 2, &coded, 1), 1u);
        EXPECT_EQ(coded, c.silence_code);
    }
}

TEST(media_format, lookup_by_encoding_name)
{
    EXPECT_EQ(media_format::from_encoding_name("PCMU"), media_format::from_payload_type(0));
    EXPECT_EQ(media_format::from_encoding_name("pcma"), media_format::from_payload_type(8));
    EXPECT_EQ(media_format::from_encoding_name("PcMu"), media_format::from_payload_type(0));
    // The whole name has to match, so a prefix and a longer name both fail; letter case does not
    // matter.
    EXPECT_EQ(media_format::from_encoding_name("PCM"), nullptr);
    EXPECT_EQ(media_format::from_encoding_name("PCMUX"), nullptr);
    EXPECT_EQ(media_format::from_encoding_name(""), nullptr);
    EXPECT_EQ(media_format::from_encoding_name(nullptr), nullptr);
}

TEST(media_format, own_formats_keep_their_values)
{
    const media_format wide(media_type_audio, 2, 16000, 96, "L16");
    EXPECT_EQ(wide.get_channels(), 2u);
    EXPECT_EQ(wide.get_clockrate(), 16000u);
    EXPECT_EQ(wide.get_payload_type(), 96);
    // A null name reads back as an empty string, not as null.
    const media_format unnamed(media_type_video, 1, 90000, 97, nullptr);
    EXPECT_EQ(unnamed.get_media_type(), media_type_video);
    EXPECT_STREQ(unnamed.get_encoding_name(), "");
}
