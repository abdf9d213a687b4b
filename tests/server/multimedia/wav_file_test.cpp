/*
 * Checks wav_file in both directions against RIFF images assembled byte by byte. The helpers nest:
 * append_le writes numbers, chunk wraps a body, fmt_chunk fills in a format, and riff joins the
 * chunks into a file that stream_of presents as a stream. Reading tests call init_for_reading
 * first and then look at format, length and samples. Writing tests close the scope of the wav_file
 * before they look at the output, since the sizes in the header are settled only by its
 * destructor.
 */
#include "server/multimedia/wav_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/io/memory_stream.h"
#include "server/multimedia/wav_format.h"

namespace {

using bytes = std::vector<unsigned char>;

void append(bytes& b, const std::string& text) { b.insert(b.end(), text.begin(), text.end()); }

// Writes the lowest byte first: 8000 is 0x1F40, so width 4 gives 40 1F 00 00. A smaller width
// drops the upper bytes; width must not exceed 4, as a shift by 32 is undefined.
void append_le(bytes& b, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i) b.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The declared size is separate from the body so that a test can make it disagree. An odd body
// gets a pad byte that the size does not count: 21 bytes declare 21 and take 8 + 21 + 1 = 30.
bytes chunk(const std::string& tag, const bytes& body, std::uint32_t declared)
{
    bytes b;
    append(b, tag);
    append_le(b, declared, 4);
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) b.push_back(0);
    return b;
}

bytes chunk(const std::string& tag, const bytes& body)
{
    return chunk(tag, body, static_cast<std::uint32_t>(body.size()));
}

// The defaults describe 16-bit mono PCM at 8000 Hz, so an empty initializer in the tables below
// means that format, both as input and as expectation.
struct fmt_fields {
    std::uint16_t tag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 8000;
    std::uint16_t bits = 16;
    std::size_t extra = 0;  // bytes after the 16 every format chunk has
    std::uint16_t sub_format = 0;  // with extra 24 or more: a sub-format GUID of the standard base
};

bytes fmt_chunk(const fmt_fields& f)
{
    bytes body;
    // Bytes per sample frame: 1 channel of 16 bits gives 2, and so do 2 channels of 8 bits. The
    // byte rate below is this times the sample rate, 16000 for the defaults.
    const std::uint16_t align = static_cast<std::uint16_t>(f.channels * f.bits / 8);
    append_le(body, f.tag, 2);
    append_le(body, f.channels, 2);
    append_le(body, f.rate, 4);
    append_le(body, f.rate * align, 4);
    append_le(body, align, 2);
    append_le(body, f.bits, 2);
    // The filler is not zero, so a reader that took these bytes for a sub-format would report
    // something other than the expected 0.
    body.resize(body.size() + f.extra, 0x55);
    if (f.sub_format != 0) {
        const unsigned char tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        // The GUID follows the 16 common bytes and 8 bytes of extension, which keep the filler. It
        // covers offsets 24 to 39, exactly the end of a 40-byte body, so with extra below 24 the
        // writes would run past the vector.
        unsigned char* guid = body.data() + 16 + 8;
        guid[0] = static_cast<unsigned char>(f.sub_format);
        guid[1] = static_cast<unsigned char>(f.sub_format >> 8);
        std::copy(tail, tail + 14, guid + 2);
    }
    return chunk("fmt ", body);
}

bytes riff(const std::vector<bytes>& chunks)
{
    bytes body;
    append(body, "WAVE");
    for (const bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
    bytes file;
    append(file, "RIFF");
    // Counts "WAVE" and the chunks but not the 8 bytes of tag and size before them.
    append_le(file, static_cast<std::uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

bytes samples(std::size_t count)
{
    bytes b(count);
    // Neighbouring bytes differ and the pattern repeats only after 256, so shifted data does not
    // compare equal. A shorter run is a prefix of a longer one, which the writing test relies on.
    for (std::size_t k = 0; k < count; ++k) b[k] = static_cast<unsigned char>(k * 13 + 5);
    return b;
}

// A memory stream holding the bytes, positioned at the start.
struct stream_of {
    explicit stream_of(const bytes& b) : s(64)
    {
        if (!b.empty()) s.write(b.data(), static_cast<std::uint32_t>(b.size()));
        // Writing leaves the position at the end, where a reader would find nothing.
        s.seek_position(seek_begin, 0);
    }
    memory_stream s;
};

// Reads from the start wherever the position was, and shrinks the result to what the stream really
// gave.
bytes contents(memory_stream& s)
{
    bytes b(static_cast<std::size_t>(s.get_length()));
    s.seek_position(seek_begin, 0);
    if (!b.empty()) b.resize(s.read(b.data(), static_cast<std::uint32_t>(b.size())));
    return b;
}

TEST(wav_file, reads_the_format_and_the_samples_whatever_surrounds_them)
{
    fmt_fields extensible;
    extensible.tag = 0xFFFE;
    extensible.extra = 24;
    // Without a sub_format the GUID is all filler and 0 is expected; with 1 set it has the
    // standard base, and that 1 is expected.
    fmt_fields extensible_pcm = extensible;
    extensible_pcm.sub_format = 1;
    fmt_fields long_fmt;
    long_fmt.extra = 2;
    fmt_fields stereo8;
    stereo8.channels = 2;
    stereo8.bits = 8;
    stereo8.rate = 11025;
    // An odd length puts a pad byte after the samples, and reading must stop before it: a request
    // for 100 returns 21.
    const bytes data = samples(21);
    // Also odd, so a reader that skipped only the 7 declared bytes would look for the next tag one
    // byte early.
    const bytes odd(7, 'x');
    struct case_ {
        const char* name;
        bytes file;
        fmt_fields expected;
    };
    const case_ cases[] = {
        {"canonical", riff({fmt_chunk({}), chunk("data", data)}), {}},
        {"LIST before the format", riff({chunk("LIST", odd), fmt_chunk({}), chunk("data", data)}), {}},
        {"fact and cue between", riff({fmt_chunk({}), chunk("fact", bytes(4)), chunk("cue ", odd), chunk("data", data)}),
         {}},
        {"format chunk of 18 bytes", riff({fmt_chunk(long_fmt), chunk("data", data)}), long_fmt},
        {"extensible reports its tag", riff({fmt_chunk(extensible), chunk("data", data)}), extensible},
        {"extensible PCM reports its sub-format", riff({fmt_chunk(extensible_pcm), chunk("data", data)}), extensible_pcm},
        {"other formats read as stored", riff({fmt_chunk(stereo8), chunk("data", data)}), stereo8},
        {"a second format chunk is skipped", riff({fmt_chunk({}), fmt_chunk(stereo8), chunk("data", data)}), {}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        stream_of in(c.file);
        wav_file wav;
        ASSERT_TRUE(wav.init_for_reading(&in.s));
        EXPECT_EQ(wav.get_wav_format().get_audio_format(), c.expected.tag);
        EXPECT_EQ(wav.get_wav_format().get_channel_count(), c.expected.channels);
        EXPECT_EQ(wav.get_wav_format().get_sample_rate(), c.expected.rate);
        EXPECT_EQ(wav.get_wav_format().get_bits_per_sample(), c.expected.bits);
        EXPECT_EQ(wav.get_wav_format().get_sub_format(), c.expected.sub_format);
        EXPECT_EQ(wav.get_data_length(), data.size());
        bytes got(100);
        EXPECT_EQ(wav.read(got.data(), 100), data.size()) << "no more than the data chunk";
        got.resize(data.size());
        EXPECT_EQ(got, data);
        EXPECT_EQ(wav.read(got.data(), 1), 0u);
    }
}

TEST(wav_file, refuses_what_it_cannot_read)
{
    const bytes data = samples(10);
    bytes rifx = riff({fmt_chunk({}), chunk("data", data)});
    // Offset 3 is the last letter of "RIFF"; offset 8, changed below, is the first of "WAVE".
    rifx[3] = 'X';
    bytes avi = riff({fmt_chunk({}), chunk("data", data)});
    avi[8] = 'A';
    // Two bytes fewer than the 16 that hold the common fields.
    bytes short_fmt = chunk("fmt ", bytes(14));
    struct case_ {
        const char* name;
        bytes file;
    };
    const case_ cases[] = {
        {"empty", {}},
        {"no RIFF tag", rifx},
        {"no WAVE tag", avi},
        {"no format chunk", riff({chunk("data", data)})},
        {"data before the format", riff({chunk("data", data), fmt_chunk({})})},
        {"format chunk too short", riff({short_fmt, chunk("data", data)})},
        {"no data chunk", riff({fmt_chunk({}), chunk("LIST", bytes(4))})},
        {"a chunk runs past the end", riff({fmt_chunk({}), chunk("LIST", bytes(4), 400), chunk("data", data)})},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        stream_of in(c.file);
        wav_file wav;
        EXPECT_FALSE(wav.init_for_reading(&in.s));
        unsigned char b[4];
        // After a refusal the object must act as empty, not expose whatever it had parsed so far.
        EXPECT_EQ(wav.read(b, 4), 0u);
        EXPECT_EQ(wav.get_data_length(), 0u);
    }
}

TEST(wav_file, every_header_cut_short_is_refused)
{
    const bytes file = riff({chunk("LIST", bytes(3)), fmt_chunk({}), chunk("fact", bytes(4)), chunk("data", samples(8))});
    const std::size_t header = file.size() - 8;  // everything up to the samples
    // The file has 76 bytes: 12 for the RIFF start, 12 for LIST with its pad, 24 for the format,
    // 12 for fact and 16 for data. Cuts 0 to 67 must fail, and the 68 bytes of complete header
    // must be accepted below.
    for (std::size_t cut = 0; cut < header; ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        stream_of in(bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
        wav_file wav;
        EXPECT_FALSE(wav.init_for_reading(&in.s));
    }
    stream_of whole(bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(header)));
    wav_file wav;
    EXPECT_TRUE(wav.init_for_reading(&whole.s)) << "a header alone is readable; the samples are short";
    unsigned char b[8];
    EXPECT_EQ(wav.read(b, 8), 0u);
}

TEST(wav_file, a_data_chunk_shorter_than_declared_reads_what_is_there)
{
    stream_of in(riff({fmt_chunk({}), chunk("data", samples(30), 1000)}));
    wav_file wav;
    ASSERT_TRUE(wav.init_for_reading(&in.s));
    // The length is the declared one, even though only 30 bytes follow. Unlike an overlong LIST
    // chunk, an overlong data chunk is accepted, so callers must go by what read() returns.
    EXPECT_EQ(wav.get_data_length(), 1000u);
    bytes got(1000);
    EXPECT_EQ(wav.read(got.data(), 1000), 30u);
}

TEST(wav_file, writes_the_canonical_header_and_settles_the_sizes_when_destroyed)
{
    struct case_ {
        const char* name;
        std::vector<std::size_t> writes;
    };
    const case_ cases[] = {
        {"nothing written", {}},
        {"one write", {320}},
        {"several writes", {100, 1, 219}},
        {"odd length gets a pad byte", {5}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        memory_stream out(16);
        bytes written;
        {
            wav_format format;
            format.set_audio_format(1);
            format.set_bits_per_sample(16);
            format.set_block_align(2);
            format.set_byte_rate(16000);
            format.set_channel_count(1);
            format.set_sample_rate(8000);
            wav_file wav;
            ASSERT_TRUE(wav.init_for_writing(&out, &format));
            for (std::size_t n : c.writes) {
                // Generates the whole run so far and keeps only its tail, so the pieces join into
                // one unbroken pattern. With writes of 100, 1 and 219, the second piece is byte
                // 100 of a 101-byte run.
                const bytes part = samples(n + written.size());
                const bytes piece(part.begin() + static_cast<std::ptrdiff_t>(written.size()), part.end());
                EXPECT_EQ(wav.write(piece.data(), static_cast<std::uint32_t>(n)), n);
                written.insert(written.end(), piece.begin(), piece.end());
            }
            // Asked before the destructor runs; the length counts sample bytes only, without a
            // pad.
            EXPECT_EQ(wav.get_data_length(), written.size());
        }
        // The format set above equals the defaults of fmt_fields, so the whole file can be
        // compared. Five bytes give 44 + 5 + 1 = 50, with 5 declared for the data and 42 for the
        // RIFF size.
        bytes expected = riff({fmt_chunk({}), chunk("data", written)});
        EXPECT_EQ(contents(out), expected);
    }
}

TEST(wav_file, what_it_writes_it_reads_back)
{
    memory_stream s(100);
    wav_format format;
    format.set_audio_format(1);
    format.set_channel_count(2);
    format.set_sample_rate(44100);
    format.set_bits_per_sample(24);
    // Two channels of 3 bytes make 6 per frame, and 44100 times 6 is the byte rate below. The 600
    // bytes are 100 frames.
    format.set_block_align(6);
    format.set_byte_rate(264600);
    const bytes data = samples(600);
    {
        wav_file writer;
        ASSERT_TRUE(writer.init_for_writing(&s, &format));
        ASSERT_EQ(writer.write(data.data(), 600), 600u);
    }
    s.seek_position(seek_begin, 0);
    wav_file reader;
    ASSERT_TRUE(reader.init_for_reading(&s));
    EXPECT_EQ(reader.get_wav_format().get_channel_count(), 2);
    EXPECT_EQ(reader.get_wav_format().get_sample_rate(), 44100u);
    EXPECT_EQ(reader.get_wav_format().get_bits_per_sample(), 24);
    bytes got(600);
    EXPECT_EQ(reader.read(got.data(), 600), 600u);
    EXPECT_EQ(got, data);
}

TEST(wav_file, refuses_to_start_twice_or_on_a_stream_that_is_not_empty)
{
    wav_format format;
    memory_stream used(16);
    used.write("old", 3);
    wav_file on_used;
    EXPECT_FALSE(on_used.init_for_writing(&used, &format));
    EXPECT_EQ(used.get_length(), 3) << "the old bytes stay";

    wav_file nothing;
    EXPECT_FALSE(nothing.init_for_writing(nullptr, &format));
    memory_stream empty(16);
    EXPECT_FALSE(nothing.init_for_writing(&empty, nullptr));
    EXPECT_FALSE(nothing.init_for_reading(nullptr));
    // The three refused starts leave the object unstarted, so it accepts no samples.
    EXPECT_EQ(nothing.write("ab", 2), 0u) << "not started";

    memory_stream first(16), second(16);
    wav_file wav;
    ASSERT_TRUE(wav.init_for_writing(&first, &format));
    // Both second starts must fail without touching the other stream, whose length is checked to
    // be still 0.
    EXPECT_FALSE(wav.init_for_writing(&second, &format));
    EXPECT_FALSE(wav.init_for_reading(&second));
    EXPECT_EQ(second.get_length(), 0);
    unsigned char b[2];
    EXPECT_EQ(wav.read(b, 2), 0u) << "a file being written gives nothing to read";
    EXPECT_EQ(wav.write(nullptr, 2), 0u);
}

// A stream that takes bytes up to a fixed length and no more, as a full disk would.
class capped_stream : public memory_stream {
public:
    explicit capped_stream(std::int64_t cap) : memory_stream(16), cap(cap) {}
    std::uint32_t write(const void* data, std::uint32_t count) override
    {
        // Room is measured from the position, not the length, so going back to rewrite the header
        // works even when the stream is full. With a cap of 74 and the position at 44, a write of
        // 100 takes 30.
        const std::int64_t room = cap - get_position();
        if (room <= 0) return 0;
        return memory_stream::write(data, static_cast<std::uint32_t>(std::min<std::int64_t>(count, room)));
    }

private:
    const std::int64_t cap;
};

TEST(wav_file, a_stream_that_takes_less_is_reported_as_a_shorter_write)
{
    // All fields are left at zero: starting to write does not depend on a meaningful format.
    wav_format format;
    struct case_ {
        const char* name;
        std::int64_t cap;
        bool starts;
        std::uint32_t accepted;  // of 100 sample bytes
    };
    // The header takes 12 + 24 + 8 = 44 bytes, so a cap of 43 fails at the start and 44 leaves no
    // room for samples.
    const case_ cases[] = {
        {"no room for the header", 43, false, 0},
        {"room for the header only", 44, true, 0},
        {"room for part of the samples", 74, true, 30},
        {"room for all", 1000, true, 100},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        capped_stream out(c.cap);
        wav_file wav;
        ASSERT_EQ(wav.init_for_writing(&out, &format), c.starts);
        const bytes data = samples(100);
        EXPECT_EQ(wav.write(data.data(), 100), c.accepted);
        // Only bytes the stream accepted count, so the length matches what is really stored.
        EXPECT_EQ(wav.get_data_length(), c.accepted);
    }
}

}  // namespace
