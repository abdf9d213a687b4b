#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "server/net/rtp_packet.h"
#include "server/net/socket_address.h"

// Which datagrams arriving at a stream's socket are the call, and why each other one is not.
// The rule, after RFC 3550 appendix A.1, with its reasons:
//
// - While a remote is set, only its datagrams count; once a source is taken, only its
//   address's. Anything else is foreign, and is told apart by its address alone, before any
//   parsing, so a flood of foreign datagrams costs little.
// - RTCP is never media: a datagram whose second byte is 200 to 204 (sender and receiver
//   reports, source descriptions, bye, application packets; a receiver that multiplexes RTP and
//   RTCP on one port tells them apart by that byte) takes no source and is counted apart.
// - Only the payload types the host accepts are taken (all until it says otherwise); a packet
//   of another type is counted under its type and never takes the call.
// - A source (address, port and SSRC) is taken after MIN_SEQUENTIAL packets in sequence, and
//   those packets are kept: the first ones are held and delivered before the one that
//   completed the run. Several senders are followed at once until one is taken, so a stray
//   packet or a second sender at the start costs the call nothing.
// - While the taken source sends, nobody else is taken, whatever their port or SSRC and
//   however bursty. Another sender at the source's address (a restart: a new SSRC, often from
//   a new port) is taken only once the source has been silent for the silence given at
//   construction, and again after MIN_SEQUENTIAL packets in sequence. Its packets are held
//   meanwhile (at most HELD_BYTES per sender, only while one exists) and delivered in order
//   once it is taken, numbered on from the last number passed on, so nothing of it is lost and
//   the numbers show no jump. A packet of the source itself proves it alive: whatever was held
//   for another sender then is dropped.
// - A number up to MAX_DROPOUT ahead of the source's highest is a loss the collector
//   conceals; up to MAX_MISORDER behind, a late packet. A jump further than that is not filled:
//   it is held, and taken (as a restart, numbered on without a gap) only when the next packet
//   follows it; a lone far packet is dropped and counted. A number that came already is a
//   duplicate, dropped and counted.
//
// Internal to the engine; the stream's receiving thread only, but for the counters, which any
// thread may read.
class rtp_source_filter {
public:
    static constexpr std::uint32_t MIN_SEQUENTIAL = 2;
    static constexpr std::uint16_t MAX_DROPOUT = 3000;
    static constexpr std::uint16_t MAX_MISORDER = 100;
    // Senders followed at once before one is taken; the one heard least recently makes room.
    static constexpr std::uint32_t MAX_CANDIDATES = 8;
    // Room for the packets of one sender not yet taken: 95 packets of 20 ms of G.711 (1.9 s),
    // several times the silence a restart waits for; the oldest make room beyond it.
    static constexpr std::uint32_t HELD_BYTES = 16384;

    // Why a datagram was not taken; each one counts under exactly one reason.
    enum e_reason {
        reason_foreign,       // from another address (or not from the remote)
        reason_rtcp,          // an RTCP packet
        reason_malformed,     // not an RTP packet
        reason_payload_type,  // a payload type the host does not accept (also counted by type)
        reason_duplicate,     // a number that came already
        reason_far_jump,      // a lone packet numbered too far from the source
        reason_other_sender,  // another port or SSRC at the source's address, never taken
        REASON_COUNT
    };

    // Where the packets taken go, in order, numbered as the stream passes them on.
    class i_sink {
    public:
        virtual ~i_sink() = default;
        virtual void take(const rtp_packet& packet, const socket_address& from) = 0;
    };

    explicit rtp_source_filter(std::uint32_t silence_ms);
    virtual ~rtp_source_filter();

    rtp_source_filter(const rtp_source_filter&) = delete;
    rtp_source_filter& operator=(const rtp_source_filter&) = delete;

    // Null or invalid: any address.
    void set_remote(const socket_address* remote);
    // accepted[t] for each payload type t below 128.
    void set_accepted_payload_types(const bool (&accepted)[128]);
    // The next source is taken anew; what was held is dropped (counted as another sender's).
    void forget();

    // One datagram that arrived at now_ms (any clock in milliseconds); what it makes taken
    // (held packets before it) goes to the sink.
    void offer(const std::uint8_t* datagram, std::uint32_t length, const socket_address& from, std::uint64_t now_ms,
               i_sink& sink);

    std::uint64_t get_count(e_reason reason) const;
    std::uint64_t get_payload_type_count(std::uint8_t payload_type) const;  // 0 above 127
    std::uint64_t get_held_count() const;     // packets held now for a sender not yet taken
    std::uint64_t get_skipped_count() const;  // numbers skipped over (see rtp_media_stream)

    // The lines of the filter that every packet reads, for a receiver that has them fetched
    // ahead of its packets.
    const void* hot_begin() const { return &has_remote; }
    const void* hot_end() const { return &incoming + 1; }

private:
    struct held_packet {
        std::uint16_t sequence;
        std::vector<std::uint8_t> bytes;
    };
    // A sender followed until it is taken or dropped.
    struct candidate {
        bool used = false;
        socket_address from;
        std::uint32_t ssrc = 0;
        std::uint16_t first = 0;    // the number it started with
        std::uint16_t highest = 0;  // its highest number so far
        std::uint32_t run = 0;      // its packets in sequence up to highest
        std::uint64_t heard = 0;    // when it last sent, in offers
        std::uint32_t held_bytes = 0;
        std::vector<held_packet> held;  // in number order from first, then those before it
    };

    void count(e_reason reason, std::uint64_t n = 1);
    void count_payload_type(std::uint8_t payload_type);
    void from_source(const std::uint8_t* datagram, std::uint32_t length,
                     const socket_address& from, std::uint64_t now_ms, i_sink& sink);
    void from_candidate(const std::uint8_t* datagram, std::uint32_t length,
                        const socket_address& from, std::uint64_t now_ms, i_sink& sink);
    candidate& candidate_for(const socket_address& from, std::uint32_t ssrc, std::uint16_t sequence);
    bool hold(candidate& c, std::uint16_t sequence, const std::uint8_t* datagram, std::uint32_t length);
    void take_source(candidate& c, const std::vector<held_packet>& held, std::uint64_t now_ms);
    void deliver_held(std::vector<held_packet>& held, const socket_address& from, i_sink& sink);
    bool route(std::uint16_t sequence, rtp_packet& packet, const socket_address& from, i_sink& sink);
    void pass_on(std::uint16_t sequence, rtp_packet& packet, const socket_address& from, i_sink& sink);
    void accept_in_order(std::uint16_t sequence);
    void drop(candidate& c);
    void drop_candidates();
    void drop_far_packet();

    // What every packet reads comes first, so it spans few cache lines.
    bool has_remote = false;
    bool has_source = false;
    bool has_far = false;  // a packet of the source far from its numbers waits for the one after it
    std::uint16_t highest = 0;  // the source's own highest number
    std::uint16_t offset = 0;   // added to the source's own numbers
    std::uint16_t newest = 0;   // the highest number passed on
    std::uint32_t source_ssrc = 0;
    std::uint32_t candidate_count = 0;
    const std::uint32_t silence_ms;
    std::uint64_t accepted[2];  // bit t: payload type t is taken
    std::uint64_t seen = 0;     // bit i: number highest - i came
    std::uint64_t last_heard_ms = 0;
    std::uint64_t offers = 0;
    socket_address source;
    // Single writer (the receiving thread), any reader.
    std::atomic<std::uint64_t> skipped{0};
    std::atomic<std::uint64_t> held_count{0};
    rtp_packet incoming;

    socket_address remote;  // read per packet only while one is set
    std::atomic<std::uint64_t> counts[REASON_COUNT];
    std::atomic<std::atomic<std::uint64_t>*> type_counts{nullptr};  // made on the first such packet
    held_packet far;
    rtp_packet held_incoming;
    candidate candidates[MAX_CANDIDATES];
};
