#include "server/engine/rtp_source_filter.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

// How far a comes after b in 16-bit serial order (negative: before).
int serial_distance(std::uint16_t a, std::uint16_t b)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b));
}

// RTCP packet types 200 to 204 sit where RTP has its marker bit and payload type: as RTP they
// would read as payload types 72 to 76 with the marker set, which no RTP profile assigns.
bool is_rtcp(const std::uint8_t* datagram, std::uint32_t length)
{
    return length >= 2 && datagram[1] >= 200 && datagram[1] <= 204;
}

// Inline comparisons on the receiving path, one per datagram.
bool same_address(const ip_address& a, const ip_address& b)
{
    return a.get_length() == b.get_length() && std::memcmp(a.get_bytes(), b.get_bytes(), a.get_length()) == 0;
}

bool same_endpoint(const socket_address& a, const socket_address& b)
{
    return a.get_port() == b.get_port() && same_address(a.get_address(), b.get_address());
}

// The filter's counters have one writer: a plain read and write, no locked instruction.
void bump(std::atomic<std::uint64_t>& counter, std::uint64_t n = 1)
{
    counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

void lower(std::atomic<std::uint64_t>& counter, std::uint64_t n)
{
    counter.store(counter.load(std::memory_order_relaxed) - n, std::memory_order_relaxed);
}

}  // namespace

rtp_source_filter::rtp_source_filter(std::uint32_t silence) : silence_ms(silence)
{
    accepted[0] = accepted[1] = ~std::uint64_t{0};
    for (std::atomic<std::uint64_t>& c : counts) c.store(0, std::memory_order_relaxed);
}

rtp_source_filter::~rtp_source_filter() { delete[] type_counts.load(); }

void rtp_source_filter::set_remote(const socket_address* to)
{
    has_remote = to != nullptr && to->is_valid();
    remote = has_remote ? *to : socket_address();
}

void rtp_source_filter::set_accepted_payload_types(const bool (&types)[128])
{
    accepted[0] = accepted[1] = 0;
    for (int t = 0; t < 128; ++t) {
        if (types[t]) accepted[t / 64] |= std::uint64_t{1} << (t % 64);
    }
}

void rtp_source_filter::forget()
{
    drop_candidates();
    drop_far_packet();
    has_source = false;
}

void rtp_source_filter::offer(const std::uint8_t* datagram, std::uint32_t length, const socket_address& from,
                              std::uint64_t now_ms, i_sink& sink)
{
    ++offers;
    // The address alone, before any parsing: a flood from elsewhere costs this comparison.
    if ((has_remote && !same_endpoint(from, remote)) ||
        (has_source && !same_address(from.get_address(), source.get_address()))) {
        count(reason_foreign);
        return;
    }
    if (is_rtcp(datagram, length)) {
        count(reason_rtcp);
        return;
    }
    // The payload stays in the datagram, which outlives the delivery: no copy per packet.
    if (!incoming.parse_borrowed(datagram, length)) {
        count(reason_malformed);
        return;
    }
    const std::uint8_t type = incoming.get_payload_type();
    if ((accepted[type / 64] >> (type % 64) & 1u) == 0) {
        count_payload_type(type);
        return;
    }
    if (has_source && incoming.get_ssrc() == source_ssrc && same_endpoint(from, source))
        from_source(datagram, length, from, now_ms, sink);
    else
        from_candidate(datagram, length, from, now_ms, sink);
}

void rtp_source_filter::from_source(const std::uint8_t* datagram, std::uint32_t length,
                                    const socket_address& from, std::uint64_t now_ms, i_sink& sink)
{
    last_heard_ms = now_ms;
    // The source is alive: whoever posed as its successor was not.
    if (candidate_count != 0) drop_candidates();
    const std::uint16_t s = incoming.get_sequence_number();
    if (route(s, incoming, from, sink)) return;
    if (has_far && s == static_cast<std::uint16_t>(far.sequence + 1)) {
        // The jump holds: the numbers go on from it as after a restart, with nothing to fill.
        std::vector<held_packet> held;
        held.push_back(std::move(far));
        has_far = false;
        lower(held_count, 1);
        offset = static_cast<std::uint16_t>(newest + 1 - held.front().sequence);
        highest = static_cast<std::uint16_t>(held.front().sequence - 1);
        seen = 0;
        deliver_held(held, from, sink);
        route(s, incoming, from, sink);
        return;
    }
    if (has_far && s == far.sequence) {
        count(reason_duplicate);
        return;
    }
    drop_far_packet();
    far.sequence = s;
    far.bytes.assign(datagram, datagram + length);
    has_far = true;
    bump(held_count);
}

void rtp_source_filter::from_candidate(const std::uint8_t* datagram, std::uint32_t length,
                                       const socket_address& from, std::uint64_t now_ms, i_sink& sink)
{
    const std::uint16_t s = incoming.get_sequence_number();
    candidate& c = candidate_for(from, incoming.get_ssrc(), s);
    c.heard = offers;
    if (c.run == 0) {
        c.first = s;
        c.highest = s;
        c.run = 1;
    } else {
        const auto delta = static_cast<std::uint16_t>(s - c.highest);
        bool repeated = delta == 0;
        for (const held_packet& h : c.held) repeated = repeated || h.sequence == s;
        if (repeated) {
            count(reason_duplicate);
            return;
        }
        if (delta < MAX_DROPOUT) {
            c.run = delta == 1 ? c.run + 1 : 1;
            c.highest = s;
        } else if (delta < 0x10000u - MAX_MISORDER) {
            // Far from its own numbers: it starts over from this one.
            const std::uint64_t dropped = c.held.size();
            lower(held_count, dropped);
            count(reason_other_sender, dropped);
            c.held.clear();
            c.held_bytes = 0;
            c.first = s;
            c.highest = s;
            c.run = 1;
        }
        // A late one of its own takes its place among the held packets; the run stays.
    }
    if (!hold(c, s, datagram, length)) {
        count(reason_other_sender);
        return;
    }
    const bool source_silent = !has_source || now_ms >= last_heard_ms + silence_ms;
    if (c.run < MIN_SEQUENTIAL || !source_silent) return;
    std::vector<held_packet> held;
    held.swap(c.held);
    const socket_address taken = c.from;
    take_source(c, held, now_ms);
    deliver_held(held, taken, sink);
}

rtp_source_filter::candidate& rtp_source_filter::candidate_for(const socket_address& from, std::uint32_t ssrc,
                                                               std::uint16_t sequence)
{
    candidate* free_slot = nullptr;
    candidate* quietest = nullptr;
    for (candidate& c : candidates) {
        if (!c.used) {
            if (free_slot == nullptr) free_slot = &c;
            continue;
        }
        if (c.ssrc == ssrc && c.from == from) return c;
        if (quietest == nullptr || c.heard < quietest->heard) quietest = &c;
    }
    if (free_slot == nullptr) {
        drop(*quietest);
        free_slot = quietest;
    }
    candidate& c = *free_slot;
    c.used = true;
    c.from = from;
    c.ssrc = ssrc;
    c.highest = sequence;
    c.run = 0;
    c.held_bytes = 0;
    c.held.clear();
    ++candidate_count;
    return c;
}

bool rtp_source_filter::hold(candidate& c, std::uint16_t sequence, const std::uint8_t* datagram, std::uint32_t length)
{
    if (length > HELD_BYTES) return false;
    // Full: the oldest numbers make room, as the newest are the ones a restart goes on from.
    while (c.held_bytes + length > HELD_BYTES) {
        c.held_bytes -= static_cast<std::uint32_t>(c.held.front().bytes.size());
        c.held.erase(c.held.begin());
        lower(held_count, 1);
        count(reason_other_sender);
    }
    // In number order from its first packet on, so reordering at the start costs nothing; one
    // numbered before its first goes last, delivered late as such a packet of a source is.
    auto at = c.held.end();
    if (serial_distance(sequence, c.first) >= 0) {
        while (at != c.held.begin() && serial_distance(std::prev(at)->sequence, c.first) < 0) --at;
        while (at != c.held.begin() && serial_distance(std::prev(at)->sequence, sequence) > 0) --at;
    }
    c.held.insert(at, held_packet{sequence, std::vector<std::uint8_t>(datagram, datagram + length)});
    c.held_bytes += length;
    bump(held_count);
    return true;
}

void rtp_source_filter::take_source(candidate& c, const std::vector<held_packet>& held, std::uint64_t now_ms)
{
    const bool restart = has_source;
    drop_far_packet();
    source = c.from;
    source_ssrc = c.ssrc;
    has_source = true;
    last_heard_ms = now_ms;
    lower(held_count, held.size());  // they leave the hold for the sink
    c.held_bytes = 0;
    c.used = false;
    --candidate_count;
    drop_candidates();
    // The first packet delivered follows the last one passed on (the first source keeps its
    // own numbers): the collector sees no gap either way.
    const std::uint16_t first = held.front().sequence;
    offset = restart ? static_cast<std::uint16_t>(newest + 1 - first) : 0;
    if (!restart) newest = static_cast<std::uint16_t>(first - 1);
    highest = static_cast<std::uint16_t>(first - 1);
    seen = 0;
}

void rtp_source_filter::deliver_held(std::vector<held_packet>& held, const socket_address& from, i_sink& sink)
{
    for (held_packet& h : held) {
        // They parsed when they came.
        if (!held_incoming.parse_borrowed(h.bytes.data(), static_cast<std::uint32_t>(h.bytes.size()))) continue;
        if (route(h.sequence, held_incoming, from, sink)) continue;
        // Held packets of one sender may lie further apart than a loss: such a jump is not
        // filled either, the numbers go on from it.
        offset = static_cast<std::uint16_t>(newest + 1 - h.sequence);
        highest = static_cast<std::uint16_t>(h.sequence - 1);
        seen = 0;
        route(h.sequence, held_incoming, from, sink);
    }
}

bool rtp_source_filter::route(std::uint16_t s, rtp_packet& packet, const socket_address& from, i_sink& sink)
{
    const auto delta = static_cast<std::uint16_t>(s - highest);
    if (delta == 0) {
        count(reason_duplicate);
        return true;
    }
    if (delta < MAX_DROPOUT) {
        drop_far_packet();
        accept_in_order(s);
        pass_on(s, packet, from, sink);
        return true;
    }
    if (delta < 0x10000u - MAX_MISORDER) return false;
    // Late: its place has been concealed already, unless it came before.
    const std::uint32_t back = 0x10000u - delta;
    if (back < 64) {
        if ((seen >> back & 1u) != 0) {
            count(reason_duplicate);
            return true;
        }
        seen |= std::uint64_t{1} << back;
    }
    pass_on(s, packet, from, sink);
    return true;
}

void rtp_source_filter::pass_on(std::uint16_t sequence, rtp_packet& packet, const socket_address& from, i_sink& sink)
{
    const auto numbered = static_cast<std::uint16_t>(sequence + offset);
    // A late packet keeps its place behind the newest.
    const int ahead = serial_distance(numbered, newest);
    if (ahead > 0) {
        bump(skipped, static_cast<std::uint64_t>(ahead - 1));
        newest = numbered;
    }
    packet.set_sequence_number(numbered);
    sink.take(packet, from);
}

void rtp_source_filter::accept_in_order(std::uint16_t sequence)
{
    const auto delta = static_cast<std::uint16_t>(sequence - highest);
    seen = delta >= 64 ? 1 : (seen << delta | 1);
    highest = sequence;
}

void rtp_source_filter::drop(candidate& c)
{
    if (!c.used) return;
    const std::uint64_t dropped = c.held.size();
    lower(held_count, dropped);
    const bool elsewhere = has_source && c.from.get_address() != source.get_address();
    count(elsewhere ? reason_foreign : reason_other_sender, dropped);
    std::vector<held_packet>().swap(c.held);
    c.held_bytes = 0;
    c.used = false;
    --candidate_count;
}

void rtp_source_filter::drop_candidates()
{
    for (candidate& c : candidates) drop(c);
}

void rtp_source_filter::drop_far_packet()
{
    if (!has_far) return;
    has_far = false;
    lower(held_count, 1);
    count(reason_far_jump);
    std::vector<std::uint8_t>().swap(far.bytes);
}

void rtp_source_filter::count(e_reason reason, std::uint64_t n)
{
    if (n != 0) bump(counts[reason], n);
}

void rtp_source_filter::count_payload_type(std::uint8_t payload_type)
{
    count(reason_payload_type);
    std::atomic<std::uint64_t>* by_type = type_counts.load(std::memory_order_acquire);
    if (by_type == nullptr) {
        by_type = new (std::nothrow) std::atomic<std::uint64_t>[128];
        if (by_type == nullptr) return;  // the total above still counts it
        for (int t = 0; t < 128; ++t) by_type[t].store(0, std::memory_order_relaxed);
        type_counts.store(by_type, std::memory_order_release);
    }
    bump(by_type[payload_type & 0x7f]);
}

std::uint64_t rtp_source_filter::get_count(e_reason reason) const
{
    return reason < REASON_COUNT ? counts[reason].load(std::memory_order_relaxed) : 0;
}

std::uint64_t rtp_source_filter::get_payload_type_count(std::uint8_t payload_type) const
{
    const std::atomic<std::uint64_t>* by_type = type_counts.load(std::memory_order_acquire);
    if (payload_type > 127 || by_type == nullptr) return 0;
    return by_type[payload_type].load(std::memory_order_relaxed);
}

std::uint64_t rtp_source_filter::get_held_count() const { return held_count.load(std::memory_order_relaxed); }

std::uint64_t rtp_source_filter::get_skipped_count() const { return skipped.load(std::memory_order_relaxed); }
