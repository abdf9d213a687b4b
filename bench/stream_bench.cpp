// Cost of one 20 ms PCMU packet through a collecting stream's sending path: format
// checks, sequence tracking, the G.711 decode and the copy into each collecting buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "analysis/exports/voxsift.h"

#include "analysis/stream/vs_rtp_media_stream.h"
#include "server/engine/audio_codec.h"
#include "server/engine/g711_ulaw_codec.h"
#include "server/engine/media_format.h"
#include "server/engine/media_packet.h"
#include "server/net/rtp_packet.h"

namespace {

constexpr std::uint32_t PAYLOAD = 160;                   // 20 ms of mu-law
constexpr std::uint32_t PACKETS_PER_ROUND = 1u << 15;    // then the buffers start over
constexpr std::uint32_t BUFFER = PACKETS_PER_ROUND * 2 * PAYLOAD;
// Buffers that stay in the core's own cache, for comparing the path's work alone.
constexpr std::uint32_t HOT_PACKETS_PER_ROUND = 256;

// A stream, a PCMU packet of fixed payload and the buffers it collects into.
class pcmu_sender {
public:
    pcmu_sender(std::uint32_t buffer_count, std::uint32_t packets_per_round)
        : stream("bench", nullptr),
          round(packets_per_round),
          memory(buffer_count, std::vector<unsigned char>(packets_per_round * 2 * PAYLOAD)),
          payload(PAYLOAD)
    {
        for (std::uint32_t i = 0; i < PAYLOAD; ++i) payload[i] = static_cast<std::uint8_t>(i * 37);
        rtp.set_payload_type(0);
        rtp.set_payload(payload.data(), PAYLOAD);
        packet.set_binded_media_format(media_format::from_payload_type(0));
        packet.set_binded_audio_codec(audio_codec::from_payload_type(0));
        packet.set_binded_rtp_packet(&rtp);
        packet.set_data(payload.data(), PAYLOAD);
        start_round();
    }
    ~pcmu_sender() { end_round(); }
    pcmu_sender(const pcmu_sender&) = delete;
    pcmu_sender& operator=(const pcmu_sender&) = delete;

    // One packet, in sequence; the buffers start over once they are full.
    void send()
    {
        rtp.set_sequence_number(sequence++);
        stream.send_packet(&packet);
        if (++in_round == round) {
            end_round();
            start_round();
        }
    }

private:
    void start_round()
    {
        const auto size = static_cast<std::uint32_t>(memory[0].size());
        for (std::size_t b = 0; b < memory.size(); ++b)
            b == 0 ? stream.start_collect(memory[b].data(), size) : stream.add_collect(memory[b].data(), size);
        in_round = 0;
    }
    void end_round()
    {
        for (std::size_t b = 0; b < memory.size(); ++b) stream.stop_collect(static_cast<std::uint32_t>(b));
        benchmark::DoNotOptimize(stream.get_collected(0));  // clears
    }

    vs_rtp_media_stream stream;  // never created: the base sends nothing
    std::uint32_t round;
    std::vector<std::vector<unsigned char>> memory;
    std::vector<std::uint8_t> payload;
    rtp_packet rtp;
    media_packet packet;
    std::uint16_t sequence = 0;
    std::uint32_t in_round = 0;
};

void BM_send_pcmu_packet(benchmark::State& state)
{
    const auto buffers = static_cast<std::uint32_t>(state.range(0));
    pcmu_sender sender(buffers, PACKETS_PER_ROUND);
    for (auto _ : state) sender.send();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 2 * PAYLOAD * buffers);
}
BENCHMARK(BM_send_pcmu_packet)->ArgName("buffers")->Arg(1)->Arg(4);

// The floor of that path: the packet decoded through a table into a local buffer and
// copied into a buffer that fills the same way, nothing else. Decoded as fast as plain
// code can: four samples joined in a register, one eight-byte store. The payload's length
// is known at run time only, as a packet's is, so the copy is the C library's, as the
// stream's is: a copy of a length known when compiling, inlined, is slower here.
class pcmu_floor {
public:
    pcmu_floor(std::uint32_t payload_bytes, std::uint32_t packets_per_round)
        : payload_length(payload_bytes), memory(packets_per_round * 2 * payload_bytes)
    {
        for (int code = 0; code < 256; ++code) {
            const auto bits = static_cast<std::uint16_t>(g711_ulaw_codec::decode_sample(static_cast<std::uint8_t>(code)));
            const unsigned char bytes[2] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8)};
            std::memcpy(&words[code], bytes, sizeof bytes);
        }
        for (std::uint32_t i = 0; i < PAYLOAD; ++i) payload[i] = static_cast<std::uint8_t>(i * 37);
    }

    void send()
    {
        benchmark::DoNotOptimize(payload);
        unsigned char decoded[2 * PAYLOAD];
        for (std::uint32_t i = 0; i < payload_length; i += 4) {
            const std::uint64_t four = std::uint64_t{words[payload[i]]} | std::uint64_t{words[payload[i + 1]]} << 16 |
                                       std::uint64_t{words[payload[i + 2]]} << 32 |
                                       std::uint64_t{words[payload[i + 3]]} << 48;
            std::memcpy(decoded + 2 * i, &four, sizeof four);
        }
        const std::uint32_t bytes = 2 * payload_length;
        std::memcpy(memory.data() + filled, decoded, bytes);
        filled = filled + bytes > memory.size() - bytes ? 0 : filled + bytes;
        benchmark::ClobberMemory();
    }

private:
    std::uint16_t words[256];  // little-endian bytes of each code's sample; this host is little-endian
    std::uint8_t payload[PAYLOAD];
    std::uint32_t payload_length;  // a multiple of 4, at most PAYLOAD
    std::vector<unsigned char> memory;
    std::uint32_t filled = 0;
};

void BM_pcmu_floor(benchmark::State& state)
{
    pcmu_floor floor(PAYLOAD, PACKETS_PER_ROUND);
    for (auto _ : state) floor.send();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 2 * PAYLOAD);
}
BENCHMARK(BM_pcmu_floor);

// The two in turn, each into one buffer that stays in the core's cache (a round through
// 10 MB buffers is slowed by the round before, unevenly): each iteration is a run of
// packets through the stream and as many through the floor. The counters are medians over
// the runs, in ns a packet.
void BM_pcmu_packet_against_floor(benchmark::State& state)
{
    constexpr std::uint32_t PACKETS = 1u << 14;
    pcmu_sender sender(1, HOT_PACKETS_PER_ROUND);
    pcmu_floor floor(PAYLOAD, HOT_PACKETS_PER_ROUND);
    std::vector<double> sent, floored;
    for (auto _ : state) {
        const double seconds = seconds_of([&] {
            for (std::uint32_t i = 0; i < PACKETS; ++i) sender.send();
        });
        state.SetIterationTime(seconds);
        sent.push_back(seconds);
        floored.push_back(seconds_of([&] {
            for (std::uint32_t i = 0; i < PACKETS; ++i) floor.send();
        }));
    }
    state.counters["packet_ns"] = median(sent) * 1e9 / PACKETS;
    state.counters["floor_ns"] = median(floored) * 1e9 / PACKETS;
    state.counters["x_floor"] = median(sent) / median(floored);
}
BENCHMARK(BM_pcmu_packet_against_floor)->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);

// Handing a stream many buffers: each add must cost about the same however many came before.
void BM_add_collect_100000_buffers(benchmark::State& state)
{
    constexpr std::uint32_t ADDS = 100000;
    unsigned char buffer[PAYLOAD];
    for (auto _ : state) {
        state.PauseTiming();
        auto stream = std::make_unique<vs_rtp_media_stream>("bench", nullptr);
        state.ResumeTiming();
        int ok = voxsift_stream_start_collect(stream.get(), buffer, PAYLOAD);
        for (std::uint32_t i = 1; i < ADDS; ++i) ok &= voxsift_stream_add_collect(stream.get(), buffer, PAYLOAD);
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        stream.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ADDS);
}
BENCHMARK(BM_add_collect_100000_buffers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
