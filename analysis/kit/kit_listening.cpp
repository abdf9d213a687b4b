#include "analysis/kit/kit_listening.h"

#include <filesystem>

#include "analysis/kit/endpoint.h"
#include "server/net/socket_address.h"

namespace {

constexpr std::chrono::milliseconds CHECK_EVERY{100};

}  // namespace

kit_listening::~kit_listening()
{
    std::string why;
    close(why);
}

bool kit_listening::open(const std::string& address, std::uint32_t seconds, const std::string& wav, std::string& why)
{
    socket_address first;
    std::uint32_t count = 1;
    if (!parse_endpoint_range(address, 0, first, count, why)) return false;
    if (!listening.open(first, count, seconds, why)) return false;
    for (std::size_t i = 0; i < listening.size(); ++i) {
        live_call& call = listening.at(i);
        const std::uint16_t port = call.local_address().get_port();
        if (!wav.empty()) {
            const std::string name =
                count == 1 ? wav : (std::filesystem::path(wav) / (std::to_string(port) + ".wav")).string();
            if (!call.keep_audio(name, why)) return false;
        }
        sinks.emplace_back(new frame_queue::port_sink(queue, port));
        stages.emplace_back(
            new transform_stage(steps, features, *sinks.back(), transform_stage::e_normalisation::running));
        call.analyse(features, frame_ms, *stages.back(), stages.back().get());
    }
    if (!listening.start(why)) return false;
    server = std::thread([this] { serve(); });
    return true;
}

void kit_listening::serve()
{
    listening.serve([this] { return stop.load() ? "closed" : nullptr; }, nullptr, CHECK_EVERY);
    queue.close();
}

std::string kit_listening::address() const
{
    return listening.size() == 0 ? "" : listening.at(0).local_address().to_string();
}

bool kit_listening::close(std::string& why)
{
    if (closed) return true;
    closed = true;
    stop = true;
    if (server.joinable()) {
        listening.poke();
        server.join();
    }
    bool saved = true;
    for (std::size_t i = 0; i < listening.size(); ++i) {
        live_call& call = listening.at(i);
        std::string failed;
        if (call.bytes() == 0) {
            call.abandon_audio();
        } else if (!call.save_audio(failed) && saved) {
            why = failed;
            saved = false;
        }
    }
    queue.close();
    return saved;
}
