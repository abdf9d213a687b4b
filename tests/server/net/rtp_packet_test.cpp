/*
 * Tests rtp_packet in both directions: fields set by hand and written to bytes, and bytes parsed
 * back into fields. Exact byte lists pin the wire layout, the round trips then cover many field
 * combinations, and malformed datagrams check that a refused parse changes nothing. The helpers
 * tie these together: serialize sizes its buffer from get_packet_length, parse_exact hands over a
 * block cut to the datagram, and expect_same compares two packets through their getters. The last
 * tests cover capacity, field widths, list limits and ownership of the payload.
 */
#include "server/net/rtp_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Relies on get_packet_length and write_packet agreeing on the size. A mismatch is recorded with
// EXPECT, as the fatal ASSERT macros cannot be used in a function that returns a value.
std::vector<std::uint8_t> serialize(const rtp_packet& packet)
{
    std::vector<std::uint8_t> bytes(packet.get_packet_length());
    const std::uint32_t written = packet.write_packet(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    EXPECT_EQ(written, bytes.size());
    return bytes;
}

// Parses from a heap block of exactly the datagram's size, so any read past it is caught
// by AddressSanitizer.
bool parse_exact(rtp_packet& packet, const std::vector<std::uint8_t>& bytes)
{
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    // Skipped when empty, because data() of an empty vector may be null and memcpy must not be
    // given a null pointer even for 0 bytes.
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return packet.parse(copy.get(), static_cast<std::uint32_t>(bytes.size()));
}

// Checks field by field, so a failure names the field that differs. The ASSERT on the CSRC count
// protects the loop after it, but it leaves only this helper; the caller carries on with its next
// statement.
void expect_same(const rtp_packet& a, const rtp_packet& b)
{
    EXPECT_EQ(a.get_version(), b.get_version());
    EXPECT_EQ(a.get_marker(), b.get_marker());
    EXPECT_EQ(a.get_payload_type(), b.get_payload_type());
    EXPECT_EQ(a.get_sequence_number(), b.get_sequence_number());
    EXPECT_EQ(a.get_timestamp(), b.get_timestamp());
    EXPECT_EQ(a.get_ssrc(), b.get_ssrc());
    ASSERT_EQ(a.get_csrc_count(), b.get_csrc_count());
    for (std::uint32_t i = 0; i < a.get_csrc_count(); ++i) EXPECT_EQ(a.get_csrc(i), b.get_csrc(i));
    EXPECT_EQ(a.has_extension(), b.has_extension());
    EXPECT_EQ(a.get_extension_profile(), b.get_extension_profile());
    // The two packets hold their data at different addresses, so the contents are copied out and
    // compared, which covers the length too.
    EXPECT_EQ(std::vector<std::uint8_t>(a.get_extension_data(), a.get_extension_data() + a.get_extension_length()),
              std::vector<std::uint8_t>(b.get_extension_data(), b.get_extension_data() + b.get_extension_length()));
    EXPECT_EQ(a.get_padding_length(), b.get_padding_length());
    EXPECT_EQ(std::vector<std::uint8_t>(a.get_payload(), a.get_payload() + a.get_payload_length()),
              std::vector<std::uint8_t>(b.get_payload(), b.get_payload() + b.get_payload_length()));
}

}  // namespace

TEST(rtp_packet, defaults)
{
    const rtp_packet packet;
    EXPECT_EQ(packet.get_version(), 2);
    EXPECT_FALSE(packet.get_marker());
    EXPECT_EQ(packet.get_payload_type(), 0);
    EXPECT_EQ(packet.get_sequence_number(), 0);
    EXPECT_EQ(packet.get_timestamp(), 0u);
    EXPECT_EQ(packet.get_ssrc(), 0u);
    EXPECT_EQ(packet.get_csrc_count(), 0u);
    EXPECT_FALSE(packet.has_extension());
    EXPECT_FALSE(packet.get_padding());
    EXPECT_EQ(packet.get_payload_length(), 0u);
    EXPECT_EQ(packet.get_packet_length(), 12u);
}

TEST(rtp_packet, exact_bytes_of_a_plain_header)
{
    rtp_packet packet;
    const std::uint8_t payload[] = {0xaa, 0xbb, 0xcc};
    packet.set_payload(payload, sizeof(payload));
    packet.set_payload_type(0);
    packet.set_sequence_number(1);
    packet.set_ssrc(1);
    packet.set_timestamp(1);
    packet.set_version(2);
    // The first byte is version 2 in the top two bits, 2 << 6 = 0x80, with the flags and CSRC
    // count at 0. The numbers follow with the high byte first, and the setters' order above has no
    // effect on the layout.
    const std::vector<std::uint8_t> expected = {0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                                                0x00, 0x00, 0x00, 0x01, 0xaa, 0xbb, 0xcc};
    EXPECT_EQ(serialize(packet), expected);
}

TEST(rtp_packet, exact_bytes_with_every_field)
{
    rtp_packet packet;
    packet.set_marker(true);
    packet.set_payload_type(96);
    packet.set_sequence_number(0xbeef);
    packet.set_timestamp(0x01020304);
    packet.set_ssrc(0xa1b2c3d4);
    ASSERT_TRUE(packet.add_csrc(0x11223344));
    ASSERT_TRUE(packet.add_csrc(0x55667788));
    const std::uint8_t ext[] = {9, 8, 7, 6};
    ASSERT_TRUE(packet.set_extension(0xbede, ext, sizeof(ext)));
    const std::uint8_t payload[] = {0x42};
    packet.set_payload(payload, 1);
    packet.set_padding_length(3);
    // 0xb2 is 0x80 for version 2, 0x20 for padding, 0x10 for the extension and 2 for the CSRC
    // count; 0xe0 is the marker 0x80 plus 96. The sizes add up to 12 + 8 + 8 + 1 + 3 = 32 bytes.
    const std::vector<std::uint8_t> expected = {
        0xb2, 0xe0, 0xbe, 0xef, 0x01, 0x02, 0x03, 0x04, 0xa1, 0xb2, 0xc3, 0xd4,  // V=2 P X CC=2, M PT=96
        0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,                          // CSRC list
        0xbe, 0xde, 0x00, 0x01, 9,    8,    7,    6,                             // extension, one word
        0x42,                                                                    // payload
        0x00, 0x00, 0x03};                                                       // padding, count last
    EXPECT_EQ(packet.get_packet_length(), expected.size());
    EXPECT_EQ(serialize(packet), expected);
}

TEST(rtp_packet, round_trips)
{
    struct case_ {
        const char* name;
        bool marker;
        std::uint8_t payload_type;
        std::uint16_t sequence;
        std::uint32_t timestamp;
        std::uint32_t ssrc;
        std::uint32_t csrcs;
        int extension_words;  // -1: none
        std::uint8_t padding;
        std::uint32_t payload_length;
    };
    // Several rows sit on a limit of the format: 15 is the most a four-bit CSRC count holds, 255
    // the most a one-octet padding count holds, and 127 the highest seven-bit payload type.
    const case_ cases[] = {
        {"header only", false, 0, 0, 0, 0, 0, -1, 0, 0},
        {"pcmu 20 ms", false, 0, 100, 16000, 0x12345678, 0, -1, 0, 160},
        {"highest values", true, 127, 65535, 0xffffffff, 0xffffffff, 0, -1, 0, 1},
        {"full csrc list", false, 8, 7, 7, 7, 15, -1, 0, 20},
        {"empty extension", false, 96, 1, 2, 3, 0, 0, 0, 4},
        {"long extension", true, 97, 1, 2, 3, 1, 300, 0, 4},
        {"one padding octet", false, 0, 5, 5, 5, 0, -1, 1, 10},
        {"padding only", false, 0, 5, 5, 5, 0, -1, 255, 0},
        {"everything", true, 18, 40000, 123456, 654321, 3, 2, 4, 1400},
        {"large payload", false, 0, 9, 9, 9, 0, -1, 0, 60000},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        rtp_packet packet;
        packet.set_marker(c.marker);
        packet.set_payload_type(c.payload_type);
        packet.set_sequence_number(c.sequence);
        packet.set_timestamp(c.timestamp);
        packet.set_ssrc(c.ssrc);
        // Each entry gets its own value, so a swapped or repeated CSRC shows up in the comparison.
        for (std::uint32_t i = 0; i < c.csrcs; ++i) ASSERT_TRUE(packet.add_csrc(0x1000 + i));
        // 0 words and -1 are different cases: 0 still writes the four-byte extension header with a
        // length of 0, while -1 leaves the extension out.
        if (c.extension_words >= 0) {
            std::vector<std::uint8_t> ext(4u * static_cast<std::uint32_t>(c.extension_words));
            for (std::size_t i = 0; i < ext.size(); ++i) ext[i] = static_cast<std::uint8_t>(i * 7);
            ASSERT_TRUE(packet.set_extension(0x1234, ext.data(), static_cast<std::uint32_t>(ext.size())));
        }
        packet.set_padding_length(c.padding);
        std::vector<std::uint8_t> payload(c.payload_length);
        // Neighbouring bytes differ and the first is 1, so a payload that starts at the wrong
        // offset does not compare equal.
        for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 13 + 1);
        packet.set_payload(payload.data(), c.payload_length);

        const std::vector<std::uint8_t> bytes = serialize(packet);
        rtp_packet parsed;
        ASSERT_TRUE(parse_exact(parsed, bytes));
        expect_same(packet, parsed);
        // Writing the parsed packet again must give the same bytes, which shows that parse kept
        // all that is needed to rebuild the datagram, padding included.
        EXPECT_EQ(serialize(parsed), bytes);
    }
}

TEST(rtp_packet, refuses_malformed_datagrams_and_stays_unchanged)
{
    // A valid 16-byte base: V=2, PT 0, seq 1, ts 1, ssrc 1, payload "abcd".
    const std::vector<std::uint8_t> base = {0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                                            0x00, 0x00, 0x00, 0x01, 'a',  'b',  'c',  'd'};
    // Cuts the base to the given length, at most its 16 bytes, and replaces only the first byte,
    // so version, flags and CSRC count change while the rest stays valid.
    auto with = [&](std::size_t length, std::uint8_t first) {
        std::vector<std::uint8_t> bytes(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(length));
        if (!bytes.empty()) bytes[0] = first;
        return bytes;
    };
    struct case_ {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Bounds worked out: 0x82 promises two CSRCs and needs 12 + 8 = 20 bytes of the 16 present,
    // and 0x91 needs 12 + 4 + 4 = 20. An extension length of 0xffff means 262140 bytes; added to
    // the 16 before it in 16-bit arithmetic, that would wrap to 12 and seem to fit. A padding
    // count includes its own octet, so 0 is impossible, and it may not reach back beyond the
    // payload.
    const case_ cases[] = {
        {"empty", {}},
        {"one byte", with(1, 0x80)},
        {"header less one byte", with(11, 0x80)},
        {"version 0", with(16, 0x00)},
        {"version 1", with(16, 0x40)},
        {"version 3", with(16, 0xc0)},
        {"csrc list past the end", with(16, 0x82)},
        {"full csrc count on a short packet", with(16, 0x8f)},
        {"extension header cut", with(14, 0x90)},
        {"extension header past csrc list", with(16, 0x91)},
        {"extension length past the end", {0x90, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0xbe, 0xde, 0x00, 0x02, 1, 2, 3, 4}},
        {"extension length wraps", {0x90, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0xbe, 0xde, 0xff, 0xff}},
        {"padding count 0", {0xa0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 'a', 0}},
        {"padding past the payload", {0xa0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 'a', 3}},
        {"padding into the header", {0xa0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 12}},
        {"padding into the extension", {0xb0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0xbe, 0xde, 0x00, 0x00, 5}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        rtp_packet packet;
        // Values unlike the defaults and unlike the rows, so a parse that stored some fields
        // before it refused the datagram would be noticed.
        packet.set_sequence_number(4242);
        packet.set_payload_type(8);
        const std::uint8_t keep[] = {1, 2};
        packet.set_payload(keep, 2);
        const rtp_packet before = packet;
        EXPECT_FALSE(parse_exact(packet, c.bytes));
        expect_same(before, packet);
    }
    rtp_packet packet;
    // The length alone would be enough for a bare header, so the null pointer is what gets
    // refused.
    EXPECT_FALSE(packet.parse(nullptr, 12));
}

TEST(rtp_packet, accepts_the_edges_of_valid_layouts)
{
    struct case_ {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t payload_length;
        std::uint8_t padding;
    };
    const case_ cases[] = {
        {"bare header", {0x80, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, 0},
        {"padding takes the whole payload", {0xa0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 3}, 0, 3},
        {"empty extension at the end", {0x90, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0xbe, 0xde, 0, 0}, 0, 0},
        {"marker and payload type 127", {0x80, 0xff, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 7}, 1, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        rtp_packet packet;
        ASSERT_TRUE(parse_exact(packet, c.bytes));
        EXPECT_EQ(packet.get_payload_length(), c.payload_length);
        EXPECT_EQ(packet.get_padding_length(), c.padding);
        // Identical bytes are possible because the padding row has zeros before its count, the
        // form write_packet produces.
        EXPECT_EQ(serialize(packet), c.bytes);
    }
}

TEST(rtp_packet, write_never_passes_the_capacity)
{
    rtp_packet packet;
    std::vector<std::uint8_t> payload(160, 0xff);
    packet.set_payload(payload.data(), 160);
    // 12 bytes of header plus 160 of payload.
    ASSERT_EQ(packet.get_packet_length(), 172u);

    std::vector<std::uint8_t> buffer(200, 0x5a);
    // One byte short. The write must be refused before anything is stored, and since the payload
    // is 0xff and the buffer 0x5a, even a partial write would show.
    EXPECT_EQ(packet.write_packet(buffer.data(), 171), 0u);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(200, 0x5a));
    EXPECT_EQ(packet.write_packet(buffer.data(), 0), 0u);
    EXPECT_EQ(packet.write_packet(nullptr, 4096), 0u);
    EXPECT_EQ(packet.write_packet(buffer.data(), 172), 172u);
    // The first byte after the packet keeps its fill value, although the vector has room for it.
    EXPECT_EQ(buffer[172], 0x5a);
}

TEST(rtp_packet, write_refuses_fields_wider_than_their_bits)
{
    struct case_ {
        const char* name;
        std::uint8_t version;
        std::uint8_t payload_type;
        std::uint32_t written;
    };
    // The setters take these values without complaint and the refusal comes at write time. Version
    // 4 needs a third bit, and payload type 128 would land on the marker bit. Version 3 can be
    // written, though parse accepts only version 2.
    const case_ cases[] = {
        {"version 2", 2, 0, 12},
        {"version 3 still fits two bits", 3, 0, 12},
        {"version 4", 4, 0, 0},
        {"payload type 127", 2, 127, 12},
        {"payload type 128", 2, 128, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        rtp_packet packet;
        packet.set_version(c.version);
        packet.set_payload_type(c.payload_type);
        std::uint8_t buffer[64];
        EXPECT_EQ(packet.write_packet(buffer, sizeof(buffer)), c.written);
    }
}

TEST(rtp_packet, csrc_and_extension_limits)
{
    rtp_packet packet;
    for (std::uint32_t i = 0; i < rtp_packet::MAX_CSRC_COUNT; ++i) EXPECT_TRUE(packet.add_csrc(i));
    EXPECT_FALSE(packet.add_csrc(99));
    EXPECT_EQ(packet.get_csrc_count(), 15u);
    EXPECT_EQ(packet.get_csrc(14), 14u);
    // An index past the end gives 0 and is no error. As 0 is also a possible CSRC, here the first
    // one added, callers have to go by the count.
    EXPECT_EQ(packet.get_csrc(15), 0u);
    packet.clear_csrcs();
    EXPECT_EQ(packet.get_csrc_count(), 0u);

    const std::uint8_t three[3] = {};
    // Extension data is counted in 32-bit words, so 3 bytes cannot be expressed. Both refused
    // calls must leave the packet without an extension.
    EXPECT_FALSE(packet.set_extension(1, three, 3));
    EXPECT_FALSE(packet.set_extension(1, nullptr, 4));
    EXPECT_FALSE(packet.has_extension());
    // Null is fine with length 0. The extension is then just its four-byte header, which takes the
    // packet from 12 to 16 bytes.
    EXPECT_TRUE(packet.set_extension(1, nullptr, 0));
    EXPECT_TRUE(packet.has_extension());
    EXPECT_EQ(packet.get_packet_length(), 16u);
    packet.clear_extension();
    EXPECT_EQ(packet.get_packet_length(), 12u);
}

TEST(rtp_packet, payload_is_a_copy)
{
    rtp_packet packet;
    std::uint8_t data[4] = {1, 2, 3, 4};
    packet.set_payload(data, 4);
    data[0] = 9;
    EXPECT_EQ(packet.get_payload()[0], 1);
    // Null data drops the earlier payload and ignores the given length of 4; the old bytes do not
    // stay.
    packet.set_payload(nullptr, 4);
    EXPECT_EQ(packet.get_payload_length(), 0u);
}
