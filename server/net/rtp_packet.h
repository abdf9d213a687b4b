#pragma once

#include <cstdint>
#include <vector>

#include "server/net/net_api.h"

// One RTP data packet (RFC 3550 section 5.1): fixed header, CSRC list, one header
// extension, payload and padding. Defaults: version 2, nothing else set (all zero, no
// CSRC, no extension, no padding, empty payload).
class VARNEL_NET_API rtp_packet {
public:
    static constexpr std::uint32_t HEADER_LENGTH = 12;
    static constexpr std::uint32_t MAX_CSRC_COUNT = 15;
    static constexpr std::uint8_t RTP_VERSION = 2;

    rtp_packet();
    virtual ~rtp_packet();

    rtp_packet(const rtp_packet& other);
    rtp_packet& operator=(const rtp_packet& other);

    // Values outside a field's width (version > 3, payload type > 127) are kept as given
    // and make write_packet fail rather than spill into the neighbouring bits.
    void set_version(std::uint8_t version);
    std::uint8_t get_version() const { return version; }
    void set_marker(bool marker);
    bool get_marker() const { return marker; }
    void set_payload_type(std::uint8_t payload_type);
    std::uint8_t get_payload_type() const { return payload_type; }
    void set_sequence_number(std::uint16_t sequence_number);
    std::uint16_t get_sequence_number() const { return sequence_number; }
    void set_timestamp(std::uint32_t timestamp);
    std::uint32_t get_timestamp() const { return timestamp; }
    void set_ssrc(std::uint32_t ssrc);
    std::uint32_t get_ssrc() const { return ssrc; }

    // Contributing sources, at most 15; false when the list is full.
    bool add_csrc(std::uint32_t csrc);
    void clear_csrcs();
    std::uint32_t get_csrc_count() const { return csrc_count; }
    std::uint32_t get_csrc(std::uint32_t index) const;  // 0 for an index not held

    // The header extension: a profile word and data whose length is a multiple of 4 and at
    // most 65535 words; false (nothing changed) otherwise. Data may be empty.
    bool set_extension(std::uint16_t profile, const void* data, std::uint32_t length);
    void clear_extension();
    bool has_extension() const { return extension; }
    std::uint16_t get_extension_profile() const { return extension_profile; }
    const std::uint8_t* get_extension_data() const { return extension_data.data(); }
    std::uint32_t get_extension_length() const { return static_cast<std::uint32_t>(extension_data.size()); }

    // Padding octets written after the payload, the last of them holding the count; 0 for
    // none. A parsed packet reports the padding it carried.
    void set_padding_length(std::uint8_t length);
    bool get_padding() const { return padding_length != 0; }
    std::uint8_t get_padding_length() const { return padding_length; }

    // Keeps a copy; null data or length 0 empties the payload.
    void set_payload(const void* data, std::uint32_t length);
    const std::uint8_t* get_payload() const { return borrowed != nullptr ? borrowed : payload.data(); }
    std::uint32_t get_payload_length() const
    {
        return borrowed != nullptr ? borrowed_length : static_cast<std::uint32_t>(payload.size());
    }

    // Bytes write_packet needs (0xffffffff when more than that).
    std::uint32_t get_packet_length() const;

    // Serializes in network byte order; returns the length written, or 0 (nothing written)
    // when buffer is null, capacity is too small, or a field does not fit its bits.
    std::uint32_t write_packet(void* buffer, std::uint32_t capacity) const;

    // Reads a whole datagram. Refuses (false, packet unchanged) anything not RTP version 2,
    // shorter than its header, CSRC list or extension say, or with a padding count of 0 or
    // one running into the header. Reads only the length bytes given.
    bool parse(const void* data, std::uint32_t length);
    // The same, but the payload is not copied: it stays in data, which must stay as it is
    // while the packet is used, until set_payload or the next parse. A copy of the packet
    // copies the payload. For a receiver that parses every datagram and keeps what it decodes.
    bool parse_borrowed(const void* data, std::uint32_t length);

private:
    std::uint8_t version;
    bool marker;
    std::uint8_t payload_type;
    std::uint16_t sequence_number;
    std::uint32_t timestamp;
    std::uint32_t ssrc;
    std::uint32_t csrc_count;
    std::uint32_t csrcs[MAX_CSRC_COUNT];
    bool extension;
    std::uint16_t extension_profile;
    std::vector<std::uint8_t> extension_data;
    std::uint8_t padding_length;
    std::vector<std::uint8_t> payload;
    const std::uint8_t* borrowed;  // the payload in the datagram of parse_borrowed, else null
    std::uint32_t borrowed_length;

    bool parse_header(const std::uint8_t* in, std::uint32_t length, std::uint32_t& payload_offset,
                      std::uint32_t& payload_end);
};
