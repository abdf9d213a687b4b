/*
 * Lets a consumer of a call's audio wait for more of it and learn when the call is over. wait_for
 * repeats collected, which moves the clock, the byte count and the live line on and asks the
 * collector for a reason to end. After the end the count stays at what stop returned.
 */
#include "tools/voxsift/listened_call.h"

#include <cmath>
#include <cstdio>

#include "common/threading/thread.h"
#include "server/engine/rtp_media_stream.h"
#include "tools/voxsift/call_collector.h"
#include "tools/voxsift/level_meter.h"

namespace {

// The collected count is looked at this often: a frame's line follows the packet that
// completed it by about half of it.
constexpr std::uint32_t POLL_MS = 1;
constexpr double STATUS_SECONDS = 0.1;  // the live line changes ten times a second

}  // namespace

listened_call::listened_call(call_collector& call, const level_meter& meter, bool live_line)
    : call(call), meter(meter), live(live_line), start(std::chrono::steady_clock::now())
{
}

const unsigned char* listened_call::audio() const { return call.audio(); }

std::uint64_t listened_call::wait_for(std::uint64_t wanted, bool& ended)
{
    for (;;) {
        const std::uint64_t have = collected(ended);
        // At the end of the call this may be fewer bytes than were wanted.
        if (ended || have >= wanted) return have;
        thread::sleep(POLL_MS);
    }
}

std::uint64_t listened_call::collected(bool& ended)
{
    ended = over;
    if (over) return final_bytes;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::uint32_t now = look();
    if (live && elapsed >= next_status) {
        show_status();
        // Counted from now, so a late look is not followed by a burst of overdue lines.
        next_status = elapsed + STATUS_SECONDS;
    }
    if (const char* reason = call.end_reason(now, elapsed)) end(reason);
    ended = over;
    return over ? final_bytes : now;
}

std::uint32_t listened_call::look()
{
    const std::uint64_t packets = call.counters().get_received_count();
    if (packets != seen_packets || look_again) {
        // When the count goes from 7 to 8, this look and the next read the bytes; a third look at
        // 8 does not.
        look_again = packets != seen_packets;
        seen_packets = packets;
        bytes = call.collected();
    }
    return bytes;
}

void listened_call::end(const char* why)
{
    // Set before the test, so a later reason replaces an earlier one while stop still runs only
    // once.
    why_ended = why;
    if (over) return;
    final_bytes = call.stop();
    over = true;
}

void listened_call::show_status()
{
    // Written out, since C runtimes spell infinity differently.
    char level_text[16] = "  -inf";
    const double level = meter.last_level();
    if (std::isfinite(level)) std::snprintf(level_text, sizeof level_text, "%6.1f", level);
    std::fprintf(stderr, "\rlistening: %7.1f s, %llu packets, %llu lost, level %s dBFS ", elapsed,
                 static_cast<unsigned long long>(call.counters().get_received_count()),
                 static_cast<unsigned long long>(call.counters().get_lost_count()), level_text);
    std::fflush(stderr);
}

void listened_call::close_live_line()
{
    if (!live) return;
    show_status();
    std::fputc('\n', stderr);
}
