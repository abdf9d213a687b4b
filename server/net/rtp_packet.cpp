/*
 * Turns the fields of an RTP packet into the bytes of a datagram and back. parse and
 * parse_borrowed share parse_header, which checks the datagram before it changes a field, and
 * differ in whether the payload is copied or pointed at. get_payload and get_payload_length hide
 * that difference from the code that copies and writes packets. The payload lives in one place at
 * a time: while borrowed is set, the payload vector is empty. write_packet measures the packet
 * first and writes only when it fits.
 */
#include "server/net/rtp_packet.h"

#include <cstring>

namespace {

// Shifts make the result independent of the host's byte order and of the alignment of p: 0x1234
// goes out as 0x12, 0x34.
void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

void put32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::uint32_t get32(const std::uint8_t* p)
{
    // The bytes are widened to unsigned 32 bits before the shift; as a plain int, a first byte of
    // 0x80 or more would be shifted into the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The extension's length field counts 32-bit words in 16 bits, so the data can reach 65535 * 4 =
// 262140 bytes.
constexpr std::uint32_t MAX_EXTENSION_LENGTH = 65535u * 4u;

}  // namespace

rtp_packet::rtp_packet()
    : version(RTP_VERSION),
      marker(false),
      payload_type(0),
      sequence_number(0),
      timestamp(0),
      ssrc(0),
      csrc_count(0),
      csrcs{},
      extension(false),
      extension_profile(0),
      padding_length(0),
      borrowed(nullptr),
      borrowed_length(0)
{
}

rtp_packet::~rtp_packet() = default;

// The payload is read through the other's getters, so a borrowed one becomes an owned copy and the
// new packet does not depend on how long the datagram lives.
rtp_packet::rtp_packet(const rtp_packet& other)
    : version(other.version),
      marker(other.marker),
      payload_type(other.payload_type),
      sequence_number(other.sequence_number),
      timestamp(other.timestamp),
      ssrc(other.ssrc),
      csrc_count(other.csrc_count),
      csrcs{},
      extension(other.extension),
      extension_profile(other.extension_profile),
      extension_data(other.extension_data),
      padding_length(other.padding_length),
      payload(other.get_payload(), other.get_payload() + other.get_payload_length()),
      borrowed(nullptr),
      borrowed_length(0)
{
    std::memcpy(csrcs, other.csrcs, sizeof(csrcs));
}

rtp_packet& rtp_packet::operator=(const rtp_packet& other)
{
    // Needed for more than speed: a vector must not be assigned from a range of its own elements,
    // which the payload line below would do.
    if (this == &other) return *this;
    version = other.version;
    marker = other.marker;
    payload_type = other.payload_type;
    sequence_number = other.sequence_number;
    timestamp = other.timestamp;
    ssrc = other.ssrc;
    csrc_count = other.csrc_count;
    std::memcpy(csrcs, other.csrcs, sizeof(csrcs));
    extension = other.extension;
    extension_profile = other.extension_profile;
    extension_data = other.extension_data;
    padding_length = other.padding_length;
    // The other's payload may be borrowed from a datagram: this one keeps its own copy.
    payload.assign(other.get_payload(), other.get_payload() + other.get_payload_length());
    borrowed = nullptr;
    borrowed_length = 0;
    return *this;
}

void rtp_packet::set_version(std::uint8_t value) { version = value; }

void rtp_packet::set_marker(bool value) { marker = value; }

void rtp_packet::set_payload_type(std::uint8_t value) { payload_type = value; }

void rtp_packet::set_sequence_number(std::uint16_t value) { sequence_number = value; }

void rtp_packet::set_timestamp(std::uint32_t value) { timestamp = value; }

void rtp_packet::set_ssrc(std::uint32_t value) { ssrc = value; }

bool rtp_packet::add_csrc(std::uint32_t csrc)
{
    // Keeps csrc_count within the array and within the four bits it gets in the first header byte.
    if (csrc_count >= MAX_CSRC_COUNT) return false;
    csrcs[csrc_count++] = csrc;
    return true;
}

void rtp_packet::clear_csrcs() { csrc_count = 0; }

// Entries past csrc_count can hold values from before clear_csrcs or from a longer list, so the
// index is checked against the count, not the array size.
std::uint32_t rtp_packet::get_csrc(std::uint32_t index) const { return index < csrc_count ? csrcs[index] : 0; }

bool rtp_packet::set_extension(std::uint16_t profile, const void* data, std::uint32_t length)
{
    // All checks come before the first change, so a refusal keeps the old extension. A length of 6
    // is refused, being no whole number of words; null with length 0 sets an extension without
    // data, which still takes four bytes in the packet.
    if (length % 4 != 0 || length > MAX_EXTENSION_LENGTH || (data == nullptr && length != 0)) return false;
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    extension_data.assign(bytes, bytes + length);
    extension_profile = profile;
    extension = true;
    return true;
}

void rtp_packet::clear_extension()
{
    extension = false;
    extension_profile = 0;
    extension_data.clear();
}

void rtp_packet::set_padding_length(std::uint8_t length) { padding_length = length; }

void rtp_packet::set_payload(const void* data, std::uint32_t length)
{
    // The borrow ends in either case below; left set, it would make get_payload go on returning
    // the old datagram's bytes.
    borrowed = nullptr;
    borrowed_length = 0;
    if (data == nullptr || length == 0) {
        payload.clear();
        return;
    }
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
    payload.assign(bytes, bytes + length);
}

namespace {

// Two CSRCs, 8 bytes of extension data, a payload of 160 and padding of 4 give 12 + 8 + 160 + 4,
// then 4 + 8 for the extension: 196 bytes.
std::uint64_t full_length(std::uint32_t csrc_count, bool extension, std::size_t extension_length,
                          std::size_t payload_length, std::uint8_t padding_length)
{
    std::uint64_t total = rtp_packet::HEADER_LENGTH + 4u * csrc_count + payload_length + padding_length;
    if (extension) total += 4 + extension_length;
    return total;
}

}  // namespace

std::uint32_t rtp_packet::get_packet_length() const
{
    const std::uint64_t total = full_length(csrc_count, extension, extension_data.size(), get_payload_length(), padding_length);
    // Held at the largest 32-bit value instead of wrapping, so an oversized packet never looks
    // small.
    return total > 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(total);
}

std::uint32_t rtp_packet::write_packet(void* buffer, std::uint32_t capacity) const
{
    // Checked before any byte is written: a payload type of 128, for one, would come out as a set
    // marker bit and type 0.
    if (buffer == nullptr || version > 3 || payload_type > 127) return 0;
    // Measured in 64 bits: a payload near 4 GiB must not wrap into a small length.
    const std::uint64_t total = full_length(csrc_count, extension, extension_data.size(), get_payload_length(), padding_length);
    // Past this point the total is at most capacity, so it fits the 32-bit return value.
    if (total > capacity) return 0;

    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    // Version 2 with an extension, one CSRC and no padding gives 0x80 | 0x10 | 1 = 0x91.
    out[0] = static_cast<std::uint8_t>((version << 6) | (padding_length != 0 ? 0x20 : 0) | (extension ? 0x10 : 0) |
                                       csrc_count);
    out[1] = static_cast<std::uint8_t>((marker ? 0x80 : 0) | payload_type);
    put16(out + 2, sequence_number);
    put32(out + 4, timestamp);
    put32(out + 8, ssrc);
    std::uint8_t* p = out + HEADER_LENGTH;
    for (std::uint32_t i = 0; i < csrc_count; ++i, p += 4) put32(p, csrcs[i]);
    if (extension) {
        put16(p, extension_profile);
        // The count leaves out the extension's own four-byte header. set_extension and
        // parse_header both keep the data to whole words, at most 65535 of them, so the division
        // is exact and the cast loses nothing.
        put16(p + 2, static_cast<std::uint16_t>(extension_data.size() / 4));
        p += 4;
        // An empty vector may return null from data(), which memcpy must not be given even for
        // zero bytes; the payload below is guarded for the same reason.
        if (!extension_data.empty()) std::memcpy(p, extension_data.data(), extension_data.size());
        p += extension_data.size();
    }
    if (get_payload_length() != 0) std::memcpy(p, get_payload(), get_payload_length());
    p += get_payload_length();
    if (padding_length != 0) {
        // Padding of 4 is written as 0, 0, 0, 4; padding of 1 is the count byte alone.
        std::memset(p, 0, padding_length - 1u);
        p[padding_length - 1u] = padding_length;
    }
    return static_cast<std::uint32_t>(total);
}

bool rtp_packet::parse(const void* data, std::uint32_t length)
{
    std::uint32_t begin = 0, end = 0;
    // On refusal the old payload, owned or borrowed, stays too, since it is replaced only after
    // the header has been accepted.
    if (data == nullptr || !parse_header(static_cast<const std::uint8_t*>(data), length, begin, end)) return false;
    const std::uint8_t* in = static_cast<const std::uint8_t*>(data);
    payload.assign(in + begin, in + end);
    borrowed = nullptr;
    borrowed_length = 0;
    return true;
}

bool rtp_packet::parse_borrowed(const void* data, std::uint32_t length)
{
    std::uint32_t begin = 0, end = 0;
    if (data == nullptr || !parse_header(static_cast<const std::uint8_t*>(data), length, begin, end)) return false;
    payload.clear();
    // An empty payload borrows nothing, so get_payload stays what an empty copy gives.
    borrowed = end > begin ? static_cast<const std::uint8_t*>(data) + begin : nullptr;
    borrowed_length = end - begin;
    return true;
}

// Checks the whole datagram and, when it is a packet, takes every field but the payload;
// the payload lies from payload_offset to payload_end. Unchanged on refusal.
bool rtp_packet::parse_header(const std::uint8_t* in, std::uint32_t length, std::uint32_t& payload_offset,
                              std::uint32_t& payload_end)
{
    // Makes the fixed fields readable and starts the rule the checks below rely on: offset never
    // exceeds length, so length - offset cannot wrap.
    if (length < HEADER_LENGTH) return false;
    if ((in[0] >> 6) != RTP_VERSION) return false;

    const bool has_padding = (in[0] & 0x20) != 0;
    const bool has_extension = (in[0] & 0x10) != 0;
    const std::uint32_t count = in[0] & 0x0f;
    // Lengths are checked against what is left, never added up past the end.
    std::uint32_t offset = HEADER_LENGTH;
    // With a length of 20 and a count of 3, 8 bytes are left where 12 are needed, so the datagram
    // is refused.
    if (length - offset < 4u * count) return false;
    const std::uint32_t csrc_offset = offset;
    offset += 4u * count;

    std::uint16_t profile = 0;
    std::uint32_t extension_offset = 0;
    std::uint32_t extension_length = 0;
    if (has_extension) {
        if (length - offset < 4) return false;
        profile = get16(in + offset);
        // The field counts words after the four bytes just read: 2 means 8 bytes of data.
        extension_length = 4u * get16(in + offset + 2);
        offset += 4;
        if (length - offset < extension_length) return false;
        extension_offset = offset;
        offset += extension_length;
    }

    std::uint32_t pad = 0;
    if (has_padding) {
        // The last byte of the datagram says how many bytes at its end are padding.
        pad = in[length - 1];
        // The count includes its own octet, and padding lies after the header.
        if (pad == 0 || length - offset < pad) return false;
    }

    // The checks are done and nothing below refuses. Setting a field any earlier would break the
    // promise that a refused datagram leaves the packet unchanged.
    version = RTP_VERSION;
    marker = (in[1] & 0x80) != 0;
    payload_type = in[1] & 0x7f;
    sequence_number = get16(in + 2);
    timestamp = get32(in + 4);
    ssrc = get32(in + 8);
    csrc_count = count;
    for (std::uint32_t i = 0; i < count; ++i) csrcs[i] = get32(in + csrc_offset + 4 * i);
    extension = has_extension;
    extension_profile = profile;
    // Without an extension, offset and length are both 0, so this empties data kept from an
    // earlier packet.
    extension_data.assign(in + extension_offset, in + extension_offset + extension_length);
    padding_length = static_cast<std::uint8_t>(pad);
    payload_offset = offset;
    // A datagram of 100 bytes with a plain 12-byte header and padding of 4 has its payload from 12
    // to 96, 84 bytes. Both ends may be equal, which is an empty payload.
    payload_end = length - pad;
    return true;
}
