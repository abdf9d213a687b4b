// Cost of coding one 20 ms packet (160 samples) with each G.711 law.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "server/engine/audio_codec.h"

namespace {

constexpr std::uint32_t SAMPLES = 160;

// G.711 codes each sample in one byte, so 160 coded bytes decode to 320 bytes of PCM.
void decode_packet(benchmark::State& state, std::uint8_t payload_type)
{
    const audio_codec* codec = audio_codec::from_payload_type(payload_type);
    std::vector<std::uint8_t> coded(SAMPLES);
    // 37 is odd, so the 160 products stay distinct modulo 256 and the packet holds 160 different
    // codes; i = 7 gives 259, stored as 3.
    for (std::uint32_t i = 0; i < SAMPLES; ++i) coded[i] = static_cast<std::uint8_t>(i * 37);
    std::vector<std::uint8_t> pcm(2 * SAMPLES);
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec->decode(coded.data(), SAMPLES, pcm.data(), 2 * SAMPLES));
        benchmark::ClobberMemory();
    }
    // One item is a whole packet, so the reported rate is packets per second, not samples.
    state.SetItemsProcessed(state.iterations());
}

void encode_packet(benchmark::State& state, std::uint8_t payload_type)
{
    const audio_codec* codec = audio_codec::from_payload_type(payload_type);
    std::vector<std::uint8_t> pcm(2 * SAMPLES);
    // The pattern repeats after 256 of the 320 bytes.
    for (std::uint32_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::uint8_t>(i * 91);
    std::vector<std::uint8_t> coded(SAMPLES);
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec->encode(pcm.data(), 2 * SAMPLES, coded.data(), SAMPLES));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// The last argument is the RTP static payload type that selects the codec: 0 for PCMU, 8 for PCMA.
BENCHMARK_CAPTURE(decode_packet, pcmu, 0);
BENCHMARK_CAPTURE(decode_packet, pcma, 8);
BENCHMARK_CAPTURE(encode_packet, pcmu, 0);
BENCHMARK_CAPTURE(encode_packet, pcma, 8);

BENCHMARK_MAIN();
