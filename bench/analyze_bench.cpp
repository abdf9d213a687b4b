// Feature analysis against its floors, what the first call in a process pays for FFTW
// planning, and the memory one analysis takes.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "analysis/exports/voxsift.h"
#include "analysis/features/fourier_transformation.h"
#include "analysis/features/hot_path.h"

namespace {

void analyze(benchmark::State& state, const std::vector<unsigned char>& pcm, unsigned frame_ms, unsigned features)
{
    std::vector<double> out(voxsift_output_count(static_cast<unsigned>(pcm.size()), features, frame_ms));
    unsigned int size = 0;
    for (auto _ : state) {
        const int ok = analyze_mem_to_mem(pcm.data(), static_cast<unsigned>(pcm.size()), features, frame_ms, out.data(),
                                          &size);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    const double frames = voxsift_frame_count(static_cast<unsigned>(pcm.size()), frame_ms);
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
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
    for (auto _ : state) {
        state.PauseTiming();
        fftw_forget_wisdom();
        state.ResumeTiming();
        if (limited) {
            fourier_transformation t;
            benchmark::DoNotOptimize(t.create(frame_ms * 8));
        } else {
            // The library's planning without its limit: FFTW's own call on buffers alike.
            const std::uint32_t n = frame_ms * 8;
            double* in = static_cast<double*>(fftw_malloc(n * sizeof(double)));
            auto* out = static_cast<fftw_complex*>(fftw_malloc(n * sizeof(fftw_complex)));
            fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_MEASURE);
            benchmark::DoNotOptimize(plan);
            fftw_destroy_plan(plan);
            fftw_free(in);
            fftw_free(out);
        }
    }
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

// ---- One hour against its floors ---------------------------------------------------------

const std::vector<unsigned char>& one_hour()
{
    static const std::vector<unsigned char> pcm = random_audio(3600 * 16000);
    return pcm;
}

// The same hour as the host's 16-bit integers, for kernels that take them so.
const std::vector<std::int16_t>& one_hour_samples()
{
    static const std::vector<std::int16_t> samples = [] {
        const std::vector<unsigned char>& pcm = one_hour();
        std::vector<std::int16_t> values(pcm.size() / 2);
        for (std::size_t s = 0; s < values.size(); ++s)
            values[s] = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * s] | (pcm[2 * s + 1] << 8)));
        return values;
    }();
    return samples;
}

typedef std::int16_t eight_samples __attribute__((vector_size(16)));
typedef std::int32_t eight_ints __attribute__((vector_size(32)));
typedef double four_doubles __attribute__((vector_size(32)));

// A measured real-to-complex plan of n points over input and output buffers of its own.
struct r2c_plan {
    explicit r2c_plan(std::uint32_t n)
        : in(static_cast<double*>(fftw_malloc(n * sizeof(double)))),
          out(static_cast<fftw_complex*>(fftw_malloc((n / 2 + 1) * sizeof(fftw_complex)))),
          plan(fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_MEASURE))
    {
    }
    ~r2c_plan()
    {
        fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
    r2c_plan(const r2c_plan&) = delete;
    r2c_plan& operator=(const r2c_plan&) = delete;

    double* in;
    fftw_complex* out;
    fftw_plan plan;
};

// What any FFTW front end must do for a frame, done as fast as this machine allows: its
// samples read as 16-bit integers and converted into the plan's hot input buffer, eight
// at a time in vector code (with an AVX2 build where the loader picks one, as the library
// has), then one execute. And the execute alone, on the same buffer.
class fft_floor {
public:
    explicit fft_floor(std::uint32_t frame_samples) : n(frame_samples), fft(n) { std::fill(fft.in, fft.in + n, 1.0); }

    VOXSIFT_HOT_PATH void convert_and_execute(const unsigned char* pcm, std::size_t frames)
    {
        for (std::size_t f = 0; f < frames; ++f) {
            const unsigned char* samples = pcm + f * 2 * n;
            for (std::uint32_t s = 0; s < n; s += 8) {
                eight_samples eight;
                std::memcpy(&eight, samples + 2 * s, sizeof eight);
                const eight_ints ints = __builtin_convertvector(eight, eight_ints);
                const four_doubles low = __builtin_convertvector(__builtin_shufflevector(ints, ints, 0, 1, 2, 3), four_doubles);
                const four_doubles high = __builtin_convertvector(__builtin_shufflevector(ints, ints, 4, 5, 6, 7), four_doubles);
                std::memcpy(fft.in + s, &low, sizeof low);
                std::memcpy(fft.in + s + 4, &high, sizeof high);
            }
            fftw_execute(fft.plan);
        }
        benchmark::DoNotOptimize(fft.out[1][0]);
    }

    void execute(std::size_t frames)
    {
        for (std::size_t f = 0; f < frames; ++f) fftw_execute(fft.plan);
        benchmark::DoNotOptimize(fft.out[1][0]);
    }

private:
    std::uint32_t n;
    r2c_plan fft;
};

// The same algorithm as a plain hand-written kernel would do it: the samples converted in
// a plain loop into the plan's buffer, the power of each bin added with its two tabled weights
// into the sums of the filters it falls in, a logarithm per filter. Its values round
// differently from the library's; it is here for its cost only.
class plain_kernel {
public:
    plain_kernel(std::uint32_t frame_ms_, std::uint32_t feature_count)
        : frame_ms(frame_ms_),
          n(8 * frame_ms),
          m(feature_count),
          first(n / 2),
          rising(n / 2),
          falling(n / 2),
          sums(m + 1),
          fft(n)
    {
        const double mel_high = 2595 * std::log10(8000 * 0.5 / 700 + 1);
        std::vector<double> edges(m + 2);
        for (std::uint32_t j = 0; j <= m; ++j) edges[j] = (std::pow(10.0, j * mel_high / (m + 2) / 2595) - 1) * 700;
        edges[m + 1] = 4000;
        // Bin b rises in filter first[b] + 1 and falls in filter first[b] (-1: none).
        for (std::uint32_t b = 0; b < n / 2; ++b) {
            const double f = b * (8000.0 / n);
            std::uint32_t j = 0;
            while (j + 2 < edges.size() && f >= edges[j + 1]) ++j;
            const double t = (f - edges[j]) / (edges[j + 1] - edges[j]);
            first[b] = static_cast<int>(j) - 1;
            rising[b] = j < m ? t : 0;
            falling[b] = j >= 1 ? 1 - t : 0;
        }
    }
    void run(const std::int16_t* pcm, std::size_t frames, double* values)
    {
        // Eight samples a millisecond: the compiler sees a whole number of vectors and
        // converts the samples in vector code.
        const std::uint32_t n = 8 * frame_ms;
        const std::uint32_t bins = n / 2;
        const int* filter_of = first.data();
        const double* up = rising.data();
        const double* down = falling.data();
        double* sum = sums.data();
        double* const samples_in = fft.in;
        const fftw_complex* const spectrum = fft.out;
        for (std::size_t f = 0; f < frames; ++f) {
            const std::int16_t* samples = pcm + f * n;
            for (std::uint32_t s = 0; s < n; ++s) samples_in[s] = samples[s];
            fftw_execute(fft.plan);
            for (std::uint32_t k = 0; k <= m; ++k) sum[k] = 0;
            for (std::uint32_t b = 0; b < bins; ++b) {
                const double power = spectrum[b][0] * spectrum[b][0] + spectrum[b][1] * spectrum[b][1];
                const int k = filter_of[b];
                sum[k + 1] += up[b] * power;
                if (k >= 0) sum[k] += down[b] * power;
            }
            double* row = values + f * m;
            for (std::uint32_t k = 0; k < m; ++k) row[k] = std::log(sum[k]);
        }
        benchmark::DoNotOptimize(values[0]);
    }

private:
    std::uint32_t frame_ms;
    std::uint32_t n;
    std::uint32_t m;
    std::vector<int> first;
    std::vector<double> rising;
    std::vector<double> falling;
    std::vector<double> sums;
    r2c_plan fft;
};

// Each iteration is one round: the analysis of an hour, then the floor on the same frames,
// the execute alone and the plain kernel, in turn, so that a busy machine slows all alike.
// The iteration time is the analysis; the counters are medians over the rounds, in ns per
// frame, and the ratios of the analysis's median to the others'.
void BM_one_hour(benchmark::State& state)
{
    const auto frame_ms = static_cast<unsigned>(state.range(0));
    const auto features = static_cast<unsigned>(state.range(1));
    const std::vector<unsigned char>& pcm = one_hour();
    const auto length = static_cast<unsigned>(pcm.size());
    const std::size_t frames = voxsift_frame_count(length, frame_ms);
    std::vector<double> out(voxsift_output_count(length, features, frame_ms));
    std::vector<double> plain_out(out.size());
    fft_floor floor(frame_ms * 8);
    plain_kernel plain(frame_ms, features);
    const std::int16_t* samples = one_hour_samples().data();
    std::vector<double> analysis, converted, executed, plained;
    for (auto _ : state) {
        unsigned int size = 0;
        const double seconds = seconds_of([&] {
            benchmark::DoNotOptimize(analyze_mem_to_mem(pcm.data(), length, features, frame_ms, out.data(), &size));
            benchmark::ClobberMemory();
        });
        state.SetIterationTime(seconds);
        analysis.push_back(seconds);
        converted.push_back(seconds_of([&] { floor.convert_and_execute(pcm.data(), frames); }));
        executed.push_back(seconds_of([&] { floor.execute(frames); }));
        plained.push_back(seconds_of([&] { plain.run(samples, frames, plain_out.data()); }));
    }
    const double per_frame = 1e9 / static_cast<double>(frames);
    state.counters["analysis_ns"] = median(analysis) * per_frame;
    state.counters["floor_ns"] = median(converted) * per_frame;
    state.counters["execute_ns"] = median(executed) * per_frame;
    state.counters["plain_ns"] = median(plained) * per_frame;
    state.counters["x_floor"] = median(analysis) / median(converted);
    state.counters["x_execute"] = median(analysis) / median(executed);
    state.counters["x_plain"] = median(analysis) / median(plained);
}
BENCHMARK(BM_one_hour)
    ->ArgNames({"ms", "filters"})
    ->Args({20, 20})
    ->Args({20, 40})
    ->Iterations(11)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- Memory ------------------------------------------------------------------------------

// One frame (322 bytes) with many features, analysed in a child process: its peak resident
// memory beyond what it inherited, against the output's size. The child starts from this
// process's pages, so its growth is what the analysis took.
void BM_peak_memory_one_frame(benchmark::State& state)
{
    const auto features = static_cast<unsigned>(state.range(0));
    const std::vector<unsigned char> pcm = random_audio(322);
    double grown_mb = 0;
    for (auto _ : state) {
        int report[2];
        if (pipe(report) != 0) {
            state.SkipWithError("pipe failed");
            return;
        }
        const pid_t child = fork();
        if (child == 0) {
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            long result = -1;
            try {
                std::vector<double> out(voxsift_output_count(322, features, 20));
                unsigned int size = 0;
                if (analyze_mem_to_mem(pcm.data(), 322, features, 20, out.data(), &size) == 1) {
                    getrusage(RUSAGE_SELF, &after);
                    result = after.ru_maxrss - before.ru_maxrss;
                }
            } catch (...) {
            }
            const ssize_t written = write(report[1], &result, sizeof result);
            _exit(written == sizeof result ? 0 : 1);
        }
        close(report[1]);
        long grown_kb = -1;
        const ssize_t got = read(report[0], &grown_kb, sizeof grown_kb);
        close(report[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got != sizeof grown_kb || grown_kb < 0) {
            state.SkipWithError("the analysis failed");
            return;
        }
        grown_mb = static_cast<double>(grown_kb) / 1024;
    }
    state.counters["peak_MB"] = grown_mb;
    state.counters["output_MB"] = static_cast<double>(features) * sizeof(double) / (1 << 20);
}
BENCHMARK(BM_peak_memory_one_frame)
    ->ArgName("features")
    ->Arg(1 << 16)
    ->Arg(1 << 20)
    ->Arg(1 << 24)
    ->Arg(1 << 27)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
