// Feeds arbitrary datagrams to the RTP parser. What it accepts must write back to the same
// bytes (the padding octets before the count aside, which are written as zero) and parse
// again to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "server/net/rtp_packet.h"

namespace {

bool same_fields(const rtp_packet& a, const rtp_packet& b)
{
    if (a.get_version() != b.get_version() || a.get_marker() != b.get_marker() ||
        a.get_payload_type() != b.get_payload_type() || a.get_sequence_number() != b.get_sequence_number() ||
        a.get_timestamp() != b.get_timestamp() || a.get_ssrc() != b.get_ssrc() ||
        a.get_csrc_count() != b.get_csrc_count() || a.has_extension() != b.has_extension() ||
        a.get_extension_profile() != b.get_extension_profile() ||
        a.get_extension_length() != b.get_extension_length() || a.get_padding_length() != b.get_padding_length() ||
        a.get_payload_length() != b.get_payload_length())
        return false;
    for (std::uint32_t i = 0; i < a.get_csrc_count(); ++i) {
        if (a.get_csrc(i) != b.get_csrc(i)) return false;
    }
    return (a.get_extension_length() == 0 ||
            std::memcmp(a.get_extension_data(), b.get_extension_data(), a.get_extension_length()) == 0) &&
           (a.get_payload_length() == 0 || std::memcmp(a.get_payload(), b.get_payload(), a.get_payload_length()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0xffffffffu) return 0;
    // An exact-size copy, so a read past the datagram is caught.
    std::vector<std::uint8_t> datagram(data, data + size);
    rtp_packet packet;
    if (!packet.parse(datagram.data(), static_cast<std::uint32_t>(size))) return 0;

    const std::uint32_t length = packet.get_packet_length();
    if (length != size) __builtin_trap();
    std::vector<std::uint8_t> written(length);
    if (packet.write_packet(written.data(), length) != length) __builtin_trap();
    if (length > 0 && packet.write_packet(written.data(), length - 1) != 0) __builtin_trap();
    const std::size_t unpadded = size - packet.get_padding_length();
    if (std::memcmp(written.data(), datagram.data(), unpadded) != 0) __builtin_trap();
    if (packet.get_padding() && written[size - 1] != datagram[size - 1]) __builtin_trap();

    rtp_packet again;
    if (!again.parse(written.data(), length) || !same_fields(packet, again)) __builtin_trap();
    return 0;
}
