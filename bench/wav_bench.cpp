// WAV files through the exports, and the memory stream's appends and reads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "common/io/memory_stream.h"

namespace {

// At 16000 bytes a second this comes to 960,000 bytes.
constexpr std::size_t MINUTE_BYTES = 60 * 16000;  // one minute of analysis-format audio

std::string scratch_file(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string("varnel-bench-") + name)).string();
}

void save_a_minute(benchmark::State& state)
{
    const std::vector<unsigned char> pcm(MINUTE_BYTES, 0x5A);
    const std::string path = scratch_file("save.wav");
    for (auto _ : state) benchmark::DoNotOptimize(save_memory_to_wav(pcm.data(), MINUTE_BYTES, path.c_str()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MINUTE_BYTES));
    std::remove(path.c_str());
}
BENCHMARK(save_a_minute)->Unit(benchmark::kMillisecond);

void check_and_load_a_minute(benchmark::State& state)
{
    const std::vector<unsigned char> pcm(MINUTE_BYTES, 0x5A);
    const std::string path = scratch_file("load.wav");
    // Written once ahead of the loop, so the timing covers checking and loading but not saving.
    save_memory_to_wav(pcm.data(), MINUTE_BYTES, path.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(check_wav_file(path.c_str()));
        unsigned int size = 0;
        // Each pass gives its block to memory_free before the next one loads; without that, a run
        // would hold one more minute of audio per pass. The freeing is part of the measured time.
        void* samples = load_wav_file_to_mem(path.c_str(), &size);
        benchmark::DoNotOptimize(samples);
        memory_free(samples);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MINUTE_BYTES));
    std::remove(path.c_str());
}
BENCHMARK(check_and_load_a_minute)->Unit(benchmark::kMillisecond);

// A megabyte appended in writes of the given size, then read back in the same steps.
void memory_stream_round_trip(benchmark::State& state)
{
    const std::uint32_t step = static_cast<std::uint32_t>(state.range(0));
    constexpr std::size_t total = 1 << 20;
    std::vector<unsigned char> buffer(step, 0x33);
    for (auto _ : state) {
        memory_stream s(memory_stream::DEFAULT_MEMORY_BLOCK_SIZE);
        // The last write is a whole step too, so a step that does not divide the megabyte
        // overshoots it: at 160 bytes, 6554 writes append 1,048,640 bytes, 64 over; at 4096, 256
        // writes meet it exactly.
        for (std::size_t done = 0; done < total; done += step) s.write(buffer.data(), step);
        s.seek_position(seek_begin, 0);
        // Ends at the first read that returns 0; the bytes land in the buffer the writes came
        // from.
        while (s.read(buffer.data(), step) != 0) {
        }
        benchmark::ClobberMemory();
    }
    // Doubled because the megabyte is counted once going in and once coming out.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total * 2));
}
BENCHMARK(memory_stream_round_trip)->Arg(160)->Arg(4096)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
