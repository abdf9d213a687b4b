// Feature analysis throughput, and what the first call in a process pays for FFTW planning.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "analysis/features/fourier_transformation.h"

namespace {

std::vector<unsigned char> random_audio(std::size_t bytes)
{
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<unsigned char> pcm(bytes);
    for (unsigned char& b : pcm) b = static_cast<unsigned char>(byte(gen));
    return pcm;
}

void analyze(benchmark::State& state, const std::vector<unsigned char>& pcm, unsigned frame_ms, unsigned features)
{
    const std::size_t frames = (pcm.size() - 1) / (16 * frame_ms);
    std::vector<double> out(frames * features);
    unsigned int size = 0;
    for (auto _ : state) {
        const int ok = analyze_mem_to_mem(pcm.data(), static_cast<unsigned>(pcm.size()), features, frame_ms, out.data(),
                                          &size);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}

// Registered first so that it really is the process's first plan of this size.
void BM_first_call_in_process(benchmark::State& state)
{
    const auto pcm = random_audio(16000);
    analyze(state, pcm, 20, 20);
}
BENCHMARK(BM_first_call_in_process)->Iterations(1)->Unit(benchmark::kMillisecond);

// Planning from scratch (what FFTW learned is forgotten first) for usual frame lengths,
// under the library's planning time limit and without any: the limit must only cut
// planning of frames far longer than these.
void BM_plan_from_scratch(benchmark::State& state)
{
    const auto frame_ms = static_cast<std::uint32_t>(state.range(0));
    const bool limited = state.range(1) != 0;
    fftw_set_timelimit(limited ? fourier_transformation::PLANNING_TIME_LIMIT : FFTW_NO_TIMELIMIT);
    for (auto _ : state) {
        state.PauseTiming();
        fftw_forget_wisdom();
        state.ResumeTiming();
        fourier_transformation t;
        benchmark::DoNotOptimize(t.create(frame_ms * 8));
    }
    fftw_set_timelimit(fourier_transformation::PLANNING_TIME_LIMIT);
}
BENCHMARK(BM_plan_from_scratch)
    ->ArgNames({"ms", "limited"})
    ->ArgsProduct({{10, 20, 25, 32, 64, 100, 256, 300, 500}, {1, 0}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
// A 65,536 ms frame: without the limit its planning measures for over ten seconds.
BENCHMARK(BM_plan_from_scratch)->ArgNames({"ms", "limited"})->Args({65536, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

// A later call of the same size reuses what FFTW learned and plans quickly.
void BM_short_call_after_planning(benchmark::State& state)
{
    const auto pcm = random_audio(16000);
    analyze(state, pcm, 20, 20);
}
BENCHMARK(BM_short_call_after_planning)->Unit(benchmark::kMicrosecond);

void BM_sixty_seconds_20ms_20_features(benchmark::State& state)
{
    const auto pcm = random_audio(60 * 16000);
    analyze(state, pcm, 20, 20);
}
BENCHMARK(BM_sixty_seconds_20ms_20_features)->Unit(benchmark::kMillisecond);

// One hour of audio: the whole analysis beside the bare transform on the same frames, the
// two timed in turn within each iteration so that a busy machine slows both alike. The
// ratio is what the analysis costs against FFTW alone.
const std::vector<unsigned char>& one_hour()
{
    static const std::vector<unsigned char> pcm = random_audio(3600 * 16000);
    return pcm;
}

// One r2c execute per frame and nothing else, over the hour's frames converted to
// doubles beforehand (the same frames the analysis takes).
class bare_fft {
public:
    explicit bare_fft(std::size_t frame_samples) : n(frame_samples)
    {
        const std::vector<unsigned char>& pcm = one_hour();
        frames = (pcm.size() - 1) / (2 * n);
        samples = static_cast<double*>(fftw_malloc(frames * n * sizeof(double)));
        out = static_cast<fftw_complex*>(fftw_malloc((n / 2 + 1) * sizeof(fftw_complex)));
        for (std::size_t s = 0; s < frames * n; ++s)
            samples[s] = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * s] | (pcm[2 * s + 1] << 8)));
        // Planned on a scratch buffer: measuring overwrites its input.
        scratch = static_cast<double*>(fftw_malloc(n * sizeof(double)));
        plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), scratch, out, FFTW_MEASURE);
    }
    ~bare_fft()
    {
        fftw_destroy_plan(plan);
        fftw_free(scratch);
        fftw_free(out);
        fftw_free(samples);
    }
    bare_fft(const bare_fft&) = delete;
    bare_fft& operator=(const bare_fft&) = delete;

    void run()
    {
        for (std::size_t f = 0; f < frames; ++f) fftw_execute_dft_r2c(plan, samples + f * n, out);
        benchmark::DoNotOptimize(out[0][0]);
    }

private:
    std::size_t n;
    std::size_t frames = 0;
    double* samples = nullptr;
    double* scratch = nullptr;
    fftw_complex* out = nullptr;
    fftw_plan plan = nullptr;
};

double seconds_of(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The iteration time is the analysis; bare_fft_ms and ratio stand beside it.
void BM_one_hour(benchmark::State& state)
{
    const auto frame_ms = static_cast<unsigned>(state.range(0));
    const auto features = static_cast<unsigned>(state.range(1));
    const std::vector<unsigned char>& pcm = one_hour();
    const std::size_t frames = (pcm.size() - 1) / (16 * frame_ms);
    std::vector<double> out(frames * features);
    bare_fft bare(frame_ms * 8);
    double analysis_total = 0, bare_total = 0;
    for (auto _ : state) {
        bare_total += seconds_of([&] { bare.run(); });
        unsigned int size = 0;
        const double analysis = seconds_of([&] {
            benchmark::DoNotOptimize(analyze_mem_to_mem(pcm.data(), static_cast<unsigned>(pcm.size()), features,
                                                        frame_ms, out.data(), &size));
            benchmark::ClobberMemory();
        });
        analysis_total += analysis;
        state.SetIterationTime(analysis);
    }
    state.counters["bare_fft_ms"] = 1000 * bare_total / static_cast<double>(state.iterations());
    state.counters["ratio"] = analysis_total / bare_total;
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_one_hour)
    ->ArgNames({"ms", "filters"})
    ->Args({20, 20})
    ->Args({20, 40})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
