// The feature steps past the log mel rows, and the reader of any audio, each against the
// kernel (analyze_mem_to_mem) on the same frames, timed in turn within each round.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "analysis/kit/features/cepstra.h"
#include "analysis/kit/features/converted_audio.h"
#include "analysis/kit/features/deltas.h"
#include "analysis/kit/features/file_cmvn.h"
#include "analysis/kit/features/running_cmvn.h"
#include "bench/bench_support.h"

namespace {

constexpr unsigned FRAME_MS = 20;
constexpr std::size_t SECONDS = 600;  // 30,000 frames of 20 ms

// The kernel's rows for ten minutes of random audio, and its time.
struct kernel_run {
    std::vector<unsigned char> pcm = random_audio(SECONDS * 16000 + 1);
    std::vector<double> rows;
    std::size_t frames = 0;
    double run(unsigned features)
    {
        const auto length = static_cast<unsigned>(pcm.size());
        frames = voxsift_frame_count(length, FRAME_MS);
        rows.resize(voxsift_output_count(length, features, FRAME_MS));
        unsigned size = 0;
        return seconds_of([&] {
            benchmark::DoNotOptimize(analyze_mem_to_mem(pcm.data(), length, features, FRAME_MS, rows.data(), &size));
            benchmark::ClobberMemory();
        });
    }
};

double step_seconds(i_row_transform& step, const std::vector<double>& rows, std::vector<double>& out)
{
    return seconds_of([&] {
        // In runs of 256 frames, as the pipeline hands them on, into one buffer it reuses
        // (the whole-input normalisation keeps every row, as it must).
        const std::size_t width = step.in_width(), count = rows.size() / width;
        for (std::size_t at = 0; at < count; at += 256) {
            out.clear();
            step.push(rows.data() + at * width, std::min<std::size_t>(256, count - at), out);
            benchmark::DoNotOptimize(out.data());
        }
        out.clear();
        step.finish(out);
        benchmark::ClobberMemory();
    });
}

void report(benchmark::State& state, const char* name, const std::vector<double>& seconds,
            const std::vector<double>& kernel, std::size_t frames)
{
    state.counters[std::string(name) + "_ns"] = median(seconds) * 1e9 / static_cast<double>(frames);
    state.counters[std::string("x_") + name] = median(seconds) / median(kernel);
}

// Each row step on the kernel's own rows: 13 liftered cepstra of the M values; deltas of
// order 1 and 2 of the M values; the two normalisations of the M values.
void BM_steps_against_kernel(benchmark::State& state)
{
    const auto features = static_cast<unsigned>(state.range(0));
    kernel_run kernel;
    std::vector<double> kernel_s, cepstra_s, delta1_s, delta2_s, cmvn_s, running_s, out;
    for (auto _ : state) {
        const double k = kernel.run(features);
        state.SetIterationTime(k);
        kernel_s.push_back(k);
        cepstra c(features, 13, 22);
        cepstra_s.push_back(step_seconds(c, kernel.rows, out));
        deltas d1(features, 1);
        delta1_s.push_back(step_seconds(d1, kernel.rows, out));
        deltas d2(features, 2);
        delta2_s.push_back(step_seconds(d2, kernel.rows, out));
        file_cmvn f(features);
        cmvn_s.push_back(step_seconds(f, kernel.rows, out));
        running_cmvn r(features);
        running_s.push_back(step_seconds(r, kernel.rows, out));
    }
    state.counters["kernel_ns"] = median(kernel_s) * 1e9 / static_cast<double>(kernel.frames);
    report(state, "cepstra", cepstra_s, kernel_s, kernel.frames);
    report(state, "deltas1", delta1_s, kernel_s, kernel.frames);
    report(state, "deltas2", delta2_s, kernel_s, kernel.frames);
    report(state, "cmvn", cmvn_s, kernel_s, kernel.frames);
    report(state, "running", running_s, kernel_s, kernel.frames);
}
BENCHMARK(BM_steps_against_kernel)->ArgName("filters")->Arg(20)->Arg(40)->Iterations(11)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// A file of the same ten minutes of sound at RATE Hz, CHANNELS channels (16-bit WAV, or
// FLAC) read and converted to the analysis format, against the kernel (20 filters) on the
// frames it gives.
void BM_conversion_against_kernel(benchmark::State& state)
{
    const int rate = static_cast<int>(state.range(0)), channels = static_cast<int>(state.range(1));
    const bool flac = state.range(2) != 0;
    char path[] = "/tmp/voxsift-features-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = flac ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16 : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    const std::vector<unsigned char> noise = random_audio(static_cast<std::size_t>(rate) * 2);
    std::vector<short> second(static_cast<std::size_t>(rate * channels));
    for (std::size_t i = 0; i < second.size(); ++i)
        second[i] = static_cast<short>((noise[(2 * i) % noise.size()] << 8 | noise[(2 * i + 1) % noise.size()]) / 4);
    for (std::size_t s = 0; s < SECONDS && file; ++s) sf_writef_short(file, second.data(), rate);
    if (file) sf_close(file);

    kernel_run kernel;
    std::vector<double> kernel_s, convert_s;
    std::vector<unsigned char> pcm;
    for (auto _ : state) {
        const double k = kernel.run(20);
        kernel_s.push_back(k);
        std::string why;
        const double c = seconds_of([&] {
            converted_audio audio;
            pcm.clear();
            if (!audio.open_file(path, why)) return;
            // Each run taken and dropped, as the analysis takes it.
            while (!audio.ended() && audio.read(pcm, why)) {
                benchmark::DoNotOptimize(pcm.data());
                pcm.clear();
            }
        });
        state.SetIterationTime(c);
        convert_s.push_back(c);
    }
    unlink(path);
    state.counters["kernel_ns"] = median(kernel_s) * 1e9 / static_cast<double>(kernel.frames);
    report(state, "convert", convert_s, kernel_s, kernel.frames);
}
BENCHMARK(BM_conversion_against_kernel)
    ->ArgNames({"rate", "channels", "flac"})
    ->Args({8000, 1, 0})
    ->Args({16000, 2, 0})
    ->Args({44100, 2, 0})
    ->Args({48000, 1, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
