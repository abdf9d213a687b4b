/*
 * Puts the outcome of a call into words, reading its counters and changing nothing.
 * report_listening announces the call's address at the start; report_totals sums the call up at
 * the end and finishes with report_dropped, which passes the counters one by one to report_count.
 * Zero counts vanish there, so a call with nothing dropped adds no line. report_dropped writes to
 * the file it is given, the other two to standard error.
 */
#include "tools/voxsift/call_report.h"

#include <cstdint>

#include "analysis/kit/live_call.h"
#include "server/engine/rtp_media_stream.h"

namespace {

// "dropped 3 datagrams ...": one line, only for a count that is not 0.
void report_count(std::FILE* report, const std::string& prefix, std::uint64_t count, const char* verb,
                  const char* singular, const char* plural, const std::string& why)
{
    if (count == 0) return;
    // The format puts nothing between the noun and `why`, so each `why` brings its own leading
    // space or colon: a count of 1 gives "dropped 1 datagram from another address".
    std::fprintf(report, "%s%s %llu %s%s\n", prefix.c_str(), verb, static_cast<unsigned long long>(count), count == 1 ? singular : plural,
                 why.c_str());
}

}  // namespace

void report_dropped(std::FILE* report, const rtp_media_stream& s, const std::string& prefix)
{
    // The stream takes one sender; what else arrived is said, reason by reason, only when there was some.
    report_count(report, prefix, s.get_foreign_count(), "dropped", "datagram", "datagrams", " from another address");
    report_count(report, prefix, s.get_rtcp_count(), "dropped", "RTCP packet", "RTCP packets", ": reports, not audio");
    report_count(report, prefix, s.get_malformed_count(), "dropped", "datagram", "datagrams", " that were not RTP");
    // An RTP payload type has seven bits, so 0 to 127 covers them all and the narrowing cast loses
    // nothing.
    for (unsigned type = 0; type < 128; ++type) {
        report_count(report, prefix, s.get_payload_type_count(static_cast<std::uint8_t>(type)), "ignored", "packet", "packets",
                     " of payload type " + std::to_string(type) + ": only PCMU (0) and PCMA (8) are recorded");
    }
    report_count(report, prefix, s.get_duplicate_count(), "dropped", "repeated packet", "repeated packets",
                 ": their number had come already");
    report_count(report, prefix, s.get_far_jump_count(), "dropped", "packet", "packets",
                 " numbered more than 3000 away from the call's, which no packet followed");
    report_count(report, prefix, s.get_other_sender_count(), "dropped", "packet", "packets",
                 " of another sender at the caller's address (another port or SSRC)");
    // A restart waits for the caller's silence; a far packet for the one after it.
    report_count(report, prefix, s.get_held_count(), "left", "packet", "packets",
                 " unrecorded: held for a sender not yet taken when the call ended");
}

void report_totals(const live_call& call, double elapsed, const std::string& prefix)
{
    // The seconds of audio come from the bytes, divided as doubles to keep the fraction; they can
    // differ from `elapsed`, the caller's own measure.
    std::fprintf(stderr, "%sreceived %llu packets (%llu lost), %u bytes (%.2f s of audio) in %.1f s, %s; %llu frames\n",
                 prefix.c_str(), static_cast<unsigned long long>(call.counters().get_received_count()),
                 static_cast<unsigned long long>(call.counters().get_lost_count()), call.bytes(),
                 static_cast<double>(call.bytes()) / live_call::BYTES_PER_SECOND, elapsed, call.reason(),
                 static_cast<unsigned long long>(call.frames()));
    report_dropped(stderr, call.counters(), prefix);
}

void report_listening(const live_call& call, std::uint32_t seconds)
{
    std::fprintf(stderr, "voxsift: listening on %s for %u s", call.local_address().to_string().c_str(), seconds);
    const std::string growing = call.audio_path();
    // An empty path leaves this clause out, which is why the newline is written separately
    // afterwards.
    if (!growing.empty()) std::fprintf(stderr, "; the audio goes to '%s' until the end", growing.c_str());
    std::fputc('\n', stderr);
    // Whoever waits for this line to learn the port gets it now, even if standard error is
    // buffered.
    std::fflush(stderr);
}
