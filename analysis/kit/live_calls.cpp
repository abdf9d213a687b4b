#include "analysis/kit/live_calls.h"

#include <algorithm>
#include <new>

#include "server/net/socket_address.h"

live_calls::~live_calls()
{
    calls.clear();
    service.stop();
}

bool live_calls::open(const socket_address& first, std::uint32_t count, std::uint32_t call_seconds, std::string& why)
{
    seconds = call_seconds;
    wakeup.reset(new call_wakeup(count));
    calls.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const ip_address& ip = first.get_address();
        const socket_address local(&ip, static_cast<std::uint16_t>(first.get_port() + i));
        calls.emplace_back(new live_call);
        if (!calls.back()->open(service, local, seconds, *wakeup, i, why)) return false;
    }
    if (count == 1) calls[0]->serve_on_receiving_thread();
    return true;
}

bool live_calls::start(std::string& why)
{
    for (const auto& call : calls)
        if (!call->start(why)) return false;
    started = std::chrono::steady_clock::now();
    if (service.start()) return true;
    why = "could not start the receiving thread";
    return false;
}

double live_calls::elapsed() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

bool live_calls::all_ended() const
{
    return std::all_of(calls.begin(), calls.end(), [](const std::unique_ptr<live_call>& c) { return c->ended(); });
}

void live_calls::end_all(const char* why)
{
    for (const auto& call : calls) call->end(why);
}

void live_calls::serve(const std::function<const char*()>& end_asked, const std::function<void()>& ticked,
                       std::chrono::milliseconds tick)
{
    using clock = std::chrono::steady_clock;
    const clock::time_point end_at = started + std::chrono::seconds(seconds);
    clock::time_point next_settle = started + SETTLE_EVERY;
    clock::time_point next_tick = started + tick;
    std::vector<std::size_t> ready;
    while (!all_ended()) {
        wakeup->wait(std::min({end_at, next_settle, next_tick}), ready);
        for (std::size_t i : ready) calls[i]->refresh(false);
        const clock::time_point now = clock::now();
        if (now >= next_settle) {
            for (const auto& call : calls) call->refresh(true);
            next_settle = now + SETTLE_EVERY;
        }
        if (const char* why = end_asked ? end_asked() : nullptr) end_all(why);
        if (now >= end_at) end_all("time is up");
        if (now >= next_tick) {
            if (ticked) ticked();
            next_tick = now + tick;
        }
    }
}
