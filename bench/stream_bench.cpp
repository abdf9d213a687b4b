// Cost of one 20 ms PCMU packet through a collecting stream's sending path: format
// checks, sequence tracking, the G.711 decode and the copy into each collecting buffer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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

void BM_send_pcmu_packet(benchmark::State& state)
{
    const auto buffers = static_cast<std::uint32_t>(state.range(0));
    vs_rtp_media_stream stream("bench", nullptr);  // never created: the base sends nothing
    std::vector<std::vector<unsigned char>> memory(buffers, std::vector<unsigned char>(BUFFER));

    std::vector<std::uint8_t> payload(PAYLOAD);
    for (std::uint32_t i = 0; i < PAYLOAD; ++i) payload[i] = static_cast<std::uint8_t>(i * 37);
    rtp_packet rtp;
    rtp.set_payload_type(0);
    rtp.set_payload(payload.data(), PAYLOAD);
    media_packet packet;
    packet.set_binded_media_format(media_format::from_payload_type(0));
    packet.set_binded_audio_codec(audio_codec::from_payload_type(0));
    packet.set_binded_rtp_packet(&rtp);
    packet.set_data(payload.data(), PAYLOAD);

    auto start_round = [&] {
        for (std::uint32_t b = 0; b < buffers; ++b)
            b == 0 ? stream.start_collect(memory[b].data(), BUFFER) : stream.add_collect(memory[b].data(), BUFFER);
    };
    auto end_round = [&] {
        for (std::uint32_t b = 0; b < buffers; ++b) stream.stop_collect(b);
        benchmark::DoNotOptimize(stream.get_collected(0));  // clears
    };

    start_round();
    std::uint16_t sequence = 0;
    std::uint32_t in_round = 0;
    for (auto _ : state) {
        rtp.set_sequence_number(sequence++);
        stream.send_packet(&packet);
        if (++in_round == PACKETS_PER_ROUND) {
            end_round();
            start_round();
            in_round = 0;
        }
    }
    end_round();
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 2 * PAYLOAD * buffers);
}
BENCHMARK(BM_send_pcmu_packet)->ArgName("buffers")->Arg(1)->Arg(4);

// The floor of that path: a table-driven mu-law decode of the packet and one copy into
// a buffer that fills the same way, nothing else.
void BM_pcmu_floor(benchmark::State& state)
{
    std::int16_t table[256];
    for (int code = 0; code < 256; ++code) table[code] = g711_ulaw_codec::decode_sample(static_cast<std::uint8_t>(code));
    std::vector<unsigned char> memory(BUFFER);
    std::uint8_t payload[PAYLOAD];
    for (std::uint32_t i = 0; i < PAYLOAD; ++i) payload[i] = static_cast<std::uint8_t>(i * 37);
    std::uint32_t filled = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(payload);
        std::int16_t decoded[PAYLOAD];
        for (std::uint32_t i = 0; i < PAYLOAD; ++i) decoded[i] = table[payload[i]];
        std::memcpy(memory.data() + filled, decoded, sizeof decoded);
        filled = filled + sizeof decoded == BUFFER ? 0 : filled + sizeof decoded;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * 2 * PAYLOAD);
}
BENCHMARK(BM_pcmu_floor);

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
