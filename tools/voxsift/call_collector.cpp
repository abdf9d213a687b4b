#include "tools/voxsift/call_collector.h"

#include <new>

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

void call_collector::report_dropped(std::FILE* report) const
{
    // The stream takes one sender; what else arrived is said only when there was some.
    if (const std::uint64_t dropped = counters().get_dropped_count())
        std::fprintf(report, "dropped %llu datagram%s: not RTP, or from another source\n",
                     static_cast<unsigned long long>(dropped), dropped == 1 ? "" : "s");
}
