#include "tools/voxsift/call_collector.h"

#include <new>
#include <string>

#include "server/engine/rtp_media_stream.h"
#include "tools/voxsift/endpoint.h"
#include "tools/voxsift/terminal.h"

bool call_collector::prepare(const std::string& address, std::uint32_t buffer_seconds, std::string& why)
{
    if (!parse_endpoint(address, 0, local, why)) return false;
    seconds = buffer_seconds;
    size = seconds * BYTES_PER_SECOND;
    buffer.reset(new (std::nothrow) unsigned char[size]);
    if (buffer) return true;
    why = "no memory for " + std::to_string(seconds) + " seconds of audio";
    return false;
}

bool call_collector::start(const char* name, std::string& why)
{
    // The libraries' own messages (a lossy network's sequence warnings among them) only
    // with --verbose or --log-dir: the tool says itself what went wrong.
    if (!stream.open(name, &service, local, why)) return false;
    // What the tool records; a packet of any other type never takes the call.
    const std::uint8_t recorded_types[] = {0, 8};
    stream.get()->set_accepted_payload_types(recorded_types, 2);
    if (voxsift_stream_start_collect(stream.get(), buffer.get(), size) != 1) {
        why = "could not start collecting";
        return false;
    }
    collecting = true;
    terminal::catch_interrupt();
    if (!service.start()) {
        why = "could not start the receiving thread";
        return false;
    }
    std::fprintf(stderr, "voxsift: listening on %s for %u s\n", stream.get()->get_local_address().to_string().c_str(),
                 seconds);
    std::fflush(stderr);
    return true;
}

// Read while the buffer still collects: such a read does not clear the collector.
std::uint32_t call_collector::collected() { return voxsift_stream_get_collected(stream.get(), 0); }

const char* call_collector::end_reason(std::uint32_t bytes, double elapsed) const
{
    if (bytes >= size) return "the buffer is full";
    if (terminal::interrupted()) return "interrupted";
    if (elapsed >= seconds) return "time is up";
    return nullptr;
}

std::uint32_t call_collector::stop()
{
    if (!collecting) return 0;
    collecting = false;
    voxsift_stream_stop_collect(stream.get(), 0);
    // The read that finds the buffer stopped also forgets it: read once, right after.
    const std::uint32_t bytes = voxsift_stream_get_collected(stream.get(), 0);
    service.stop();
    return bytes;
}

namespace {

// "dropped 3 datagrams ...": one line, only for a count that is not 0.
void report_count(std::FILE* report, std::uint64_t count, const char* verb, const char* singular, const char* plural,
                  const std::string& why)
{
    if (count == 0) return;
    std::fprintf(report, "%s %llu %s%s\n", verb, static_cast<unsigned long long>(count), count == 1 ? singular : plural,
                 why.c_str());
}

}  // namespace

void call_collector::report_dropped(std::FILE* report) const
{
    // The stream takes one sender; what else arrived is said, reason by reason, only when there was some.
    const rtp_media_stream& s = counters();
    report_count(report, s.get_foreign_count(), "dropped", "datagram", "datagrams", " from another address");
    report_count(report, s.get_rtcp_count(), "dropped", "RTCP packet", "RTCP packets", ": reports, not audio");
    report_count(report, s.get_malformed_count(), "dropped", "datagram", "datagrams", " that were not RTP");
    for (unsigned type = 0; type < 128; ++type) {
        report_count(report, s.get_payload_type_count(static_cast<std::uint8_t>(type)), "ignored", "packet", "packets",
                     " of payload type " + std::to_string(type) + ": only PCMU (0) and PCMA (8) are recorded");
    }
    report_count(report, s.get_duplicate_count(), "dropped", "repeated packet", "repeated packets",
                 ": their number had come already");
    report_count(report, s.get_far_jump_count(), "dropped", "packet", "packets",
                 " numbered more than 3000 away from the call's, which no packet followed");
    report_count(report, s.get_other_sender_count(), "dropped", "packet", "packets",
                 " of another sender at the caller's address (another port or SSRC)");
    // A restart waits for the caller's silence; a far packet for the one after it.
    report_count(report, s.get_held_count(), "left", "packet", "packets",
                 " unrecorded: held for a sender not yet taken when the call ended");
}
