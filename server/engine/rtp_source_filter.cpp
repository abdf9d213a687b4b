/*
 * Decides for each packet whether it comes from the stream's one source and rewrites its sequence
 * number for the stream. take compares the sender with the current source and with one candidate
 * successor. What it accepts goes through pass_on, which applies the current offset and keeps
 * newest and the skipped count.
 */
#include "server/engine/rtp_source_filter.h"

rtp_source_filter::rtp_source_filter()
    : has_source(false),
      source_ssrc(0),
      offset(0),
      newest(0),
      skipped(0),
      has_candidate(false),
      candidate_ssrc(0),
      candidate_last(0),
      candidate_run(0)
{
}

rtp_source_filter::~rtp_source_filter() = default;

void rtp_source_filter::forget()
{
    has_source = false;
    has_candidate = false;
}

bool rtp_source_filter::take(const socket_address& from, std::uint32_t ssrc, std::uint16_t& sequence)
{
    if (!has_source) {
        has_source = true;
        source = from;
        source_ssrc = ssrc;
        offset = 0;
        // One behind the first packet, so pass_on sees it as one ahead and counts no skip; a first
        // number of 0 gives 65535 here.
        newest = static_cast<std::uint16_t>(sequence - 1);
        sequence = pass_on(sequence);
        return true;
    }
    if (ssrc == source_ssrc && from == source) {
        // The current sender is alive: whatever posed as its successor was not.
        has_candidate = false;
        sequence = pass_on(sequence);
        return true;
    }
    if (from.get_address() != source.get_address()) return false;

    if (has_candidate && ssrc == candidate_ssrc && from == candidate &&
        sequence == static_cast<std::uint16_t>(candidate_last + 1)) {
        ++candidate_run;
    } else {
        has_candidate = true;
        candidate = from;
        candidate_ssrc = ssrc;
        candidate_run = 1;
    }
    candidate_last = sequence;
    if (candidate_run < RESTART_RUN) return false;

    source = candidate;
    source_ssrc = candidate_ssrc;
    has_candidate = false;
    // Makes this packet follow newest, modulo 65536: with newest 500 and sequence 9002, offset is
    // 57035 and the packet goes out as 501.
    offset = static_cast<std::uint16_t>(newest + 1 - sequence);
    sequence = pass_on(sequence);
    return true;
}

std::uint16_t rtp_source_filter::pass_on(std::uint16_t sequence)
{
    const auto numbered = static_cast<std::uint16_t>(sequence + offset);
    // A late packet keeps its place behind the newest.
    const auto ahead = static_cast<std::int16_t>(static_cast<std::uint16_t>(numbered - newest));
    // The signed 16-bit difference survives wrap-around: newest 65535 and numbered 2 give 3, so
    // two are skipped. A duplicate gives 0 and a late packet a negative value; neither moves
    // newest.
    if (ahead > 0) {
        skipped += static_cast<std::uint64_t>(ahead - 1);
        newest = numbered;
    }
    return numbered;
}
