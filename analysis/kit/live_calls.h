#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/kit/call_wakeup.h"
#include "analysis/kit/live_call.h"
#include "server/engine/socket_io_service.h"

class socket_address;

// The calls a host listens to at once, one per port of a range, on one io service, served on
// one thread: each call as soon as its stream signals news (call_wakeup), never by polling;
// every call's WAV file settled once a second; and the end of them all, after the seconds
// asked for, when the host asks (Ctrl-C, a close) or as each call's buffer fills.
class live_calls {
public:
    // How often WAV files are settled: a process killed outright loses at most this much.
    static constexpr std::chrono::milliseconds SETTLE_EVERY{1000};

    live_calls() = default;
    ~live_calls();

    live_calls(const live_calls&) = delete;
    live_calls& operator=(const live_calls&) = delete;

    // A call for each of `count` ports from `first`'s on (port 0, one call: the system's
    // choice), each with room for `seconds`. False with the first sentence that failed.
    // One call alone is served on the io service's thread, in its packet callback, which
    // spares each frame the wake-up of another thread; many are served on serve's thread.
    bool open(const socket_address& first, std::uint32_t count, std::uint32_t seconds, std::string& why);
    std::size_t size() const { return calls.size(); }
    live_call& at(std::size_t i) { return *calls[i]; }
    const live_call& at(std::size_t i) const { return *calls[i]; }

    // Starts collecting and receiving; false with why.
    bool start(std::string& why);
    // Serves the calls until each has ended. `end_asked` (on this thread, between wake-ups and
    // at least every `tick`) gives a reason to end them all now, or null; `ticked` is called
    // as often, for a live line.
    void serve(const std::function<const char*()>& end_asked, const std::function<void()>& ticked,
               std::chrono::milliseconds tick);
    // Wakes serve at once, for an end asked on another thread.
    void poke() { wakeup->poke(); }
    // Seconds since start.
    double elapsed() const;

private:
    void end_all(const char* why);
    bool all_ended() const;

    std::uint32_t seconds = 0;
    std::chrono::steady_clock::time_point started;
    std::unique_ptr<call_wakeup> wakeup;
    // The calls go before their service, which goes before the wakeup they signal.
    socket_io_service service;
    std::vector<std::unique_ptr<live_call>> calls;
};
