// The analysis export against its floors, timed in turn in each round; the same program
// built for Linux and for Windows, so that bench/windows_against_linux.sh can run the
// Windows DLL under Wine and the Linux library one after the other on the same work.
//   analysis_rounds SECONDS FRAME_MS FEATURES ROUNDS
// Prints one line of medians over the rounds, in ns a frame:
//   analysis=... floor=... execute=...
// analysis: analyze_mem_to_mem on SECONDS of random audio (its planning paid before);
// floor: each frame's 16-bit samples converted to doubles in a plan's hot input buffer
// and one fftw_execute; execute: the execute alone. No Google Benchmark, which the
// Windows build lacks.
#include <fftw3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "bench/bench_support.h"

namespace {

typedef std::int16_t eight_samples __attribute__((vector_size(16)));
typedef std::int32_t eight_ints __attribute__((vector_size(32)));
typedef double four_doubles __attribute__((vector_size(32)));

// A measured real-to-complex plan of n points over hot buffers of its own.
struct r2c_floor {
    explicit r2c_floor(std::uint32_t n_)
        : n(n_),
          in(static_cast<double*>(fftw_malloc(n * sizeof(double)))),
          out(static_cast<fftw_complex*>(fftw_malloc((n / 2 + 1) * sizeof(fftw_complex)))),
          plan(fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_MEASURE))
    {
        for (std::uint32_t i = 0; i < n; ++i) in[i] = 1.0;
    }
    ~r2c_floor()
    {
        fftw_destroy_plan(plan);
        fftw_free(in);
        fftw_free(out);
    }
    r2c_floor(const r2c_floor&) = delete;
    r2c_floor& operator=(const r2c_floor&) = delete;

    // Eight samples at a time in vector code, as the library converts them.
    double convert_and_execute(const unsigned char* pcm, std::size_t frames)
    {
        double sink = 0;
        for (std::size_t f = 0; f < frames; ++f) {
            const unsigned char* samples = pcm + f * 2 * n;
            for (std::uint32_t s = 0; s < n; s += 8) {  // n = 8 x frame_ms
                eight_samples eight;
                std::memcpy(&eight, samples + 2 * s, sizeof eight);
                const eight_ints ints = __builtin_convertvector(eight, eight_ints);
                const four_doubles low = __builtin_convertvector(__builtin_shufflevector(ints, ints, 0, 1, 2, 3), four_doubles);
                const four_doubles high = __builtin_convertvector(__builtin_shufflevector(ints, ints, 4, 5, 6, 7), four_doubles);
                std::memcpy(in + s, &low, sizeof low);
                std::memcpy(in + s + 4, &high, sizeof high);
            }
            fftw_execute(plan);
            sink += out[1][0];
        }
        return sink;
    }

    double execute(std::size_t frames)
    {
        double sink = 0;
        for (std::size_t f = 0; f < frames; ++f) {
            fftw_execute(plan);
            sink += out[1][0];
        }
        return sink;
    }

    std::uint32_t n;
    double* in;
    fftw_complex* out;
    fftw_plan plan;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: analysis_rounds SECONDS FRAME_MS FEATURES ROUNDS\n");
        return 2;
    }
    const unsigned seconds = static_cast<unsigned>(std::atoi(argv[1]));
    const unsigned frame_ms = static_cast<unsigned>(std::atoi(argv[2]));
    const unsigned features = static_cast<unsigned>(std::atoi(argv[3]));
    const unsigned rounds = static_cast<unsigned>(std::atoi(argv[4]));
    if (seconds == 0 || frame_ms == 0 || features == 0 || rounds == 0) {
        std::fprintf(stderr, "analysis_rounds: every argument must be a positive whole number\n");
        return 2;
    }
    const std::vector<unsigned char> pcm = random_audio(static_cast<std::size_t>(seconds) * 16000);
    const auto length = static_cast<unsigned>(pcm.size());
    const std::size_t frames = voxsift_frame_count(length, frame_ms);
    std::vector<double> out(voxsift_output_count(length, features, frame_ms));
    unsigned int size = 0;
    // The first call plans; what FFTW learned serves the timed calls.
    if (analyze_mem_to_mem(pcm.data(), voxsift_frame_bytes(frame_ms) + 1, features, frame_ms, out.data(), &size) != 1) {
        std::fprintf(stderr, "analysis_rounds: the analysis failed\n");
        return 1;
    }
    r2c_floor floor(8 * frame_ms);
    std::vector<double> analysis, converted, executed;
    double sink = 0;
    for (unsigned r = 0; r < rounds; ++r) {
        analysis.push_back(seconds_of([&] {
            if (analyze_mem_to_mem(pcm.data(), length, features, frame_ms, out.data(), &size) != 1) std::abort();
        }));
        converted.push_back(seconds_of([&] { sink += floor.convert_and_execute(pcm.data(), frames); }));
        executed.push_back(seconds_of([&] { sink += floor.execute(frames); }));
    }
    const double per_frame = 1e9 / static_cast<double>(frames);
    std::printf("analysis=%.1f floor=%.1f execute=%.1f sink=%g\n", median(analysis) * per_frame,
                median(converted) * per_frame, median(executed) * per_frame, sink + out[size / 2]);
    return 0;
}
