/*
 * Tests the exported analyze_mem_to_mem by its effects: how many frames it takes, the values it
 * computes, its return code, its log lines and what it leaves alone on failure. run wraps one call
 * with marked buffers, so that stray or missing writes show up, and reference_features works out
 * the expected values by a slower, direct route. The log tests install a capturing_log for the
 * length of a scope and compare what it gathered. Audio is raw 16-bit samples, 8 to the
 * millisecond.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/exports/voxsift.h"
#include "tests/support/capturing_log.h"

namespace {

// Has an exact double value, so an untouched slot can be compared with plain equality.
constexpr double SENTINEL = -12345.5;

std::vector<unsigned char> random_pcm(std::size_t bytes, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<unsigned char> pcm(bytes);
    for (unsigned char& b : pcm) b = static_cast<unsigned char>(byte(gen));
    return pcm;
}

// The same algorithm written out directly: filter edges in double as the analyzer builds
// them, the spectrum by a direct DFT in long double, no FFTW.
std::vector<double> reference_features(const std::vector<unsigned char>& pcm, std::uint32_t features,
                                       std::uint32_t frame_ms)
{
    // 8000 samples a second give 8 per millisecond: 20 ms is 160 samples or 320 bytes.
    const std::size_t n = 8 * frame_ms;
    const std::size_t frame_bytes = 2 * n;
    const double mel_high = 2595.0 * std::log10(8000.0 * 0.5 / 700.0 + 1.0);
    // The step divides by features + 2 although there are only features + 1 gaps, and the last
    // edge is then set to the top. With 2 features the edges lie at 0, 1/4, 2/4 and all of
    // mel_high, so the last filter falls off over two steps.
    const double step = mel_high / (features + 2.0);
    std::vector<double> edges(features + 2);
    // Added up rather than multiplied out, since the two can round differently.
    for (std::size_t j = 1; j <= features; ++j) edges[j] = edges[j - 1] + step;
    edges[features + 1] = mel_high;
    for (double& e : edges) e = (std::pow(10.0, e / 2595.0) - 1.0) * 700.0;

    const long double pi = std::acos(-1.0L);
    std::vector<double> out;
    // Strictly less: 640 bytes hold two frames of 320, but only the first has a byte after it and
    // is taken.
    for (std::size_t end = frame_bytes; end < pcm.size(); end += frame_bytes) {
        std::vector<long double> x(n);
        for (std::size_t s = 0; s < n; ++s) {
            const std::size_t at = end - frame_bytes + 2 * s;
            // Low byte first; the cast brings back the sign, so FF FF becomes -1.
            x[s] = static_cast<std::int16_t>(pcm[at] | (pcm[at + 1] << 8));
        }
        std::vector<long double> power(n / 2);
        // Only bins below half the sampling rate are used; the one exactly at 4000 Hz is left out.
        for (std::size_t k = 0; k < n / 2; ++k) {
            long double re = 0, im = 0;
            for (std::size_t t = 0; t < n; ++t) {
                // Reducing k * t modulo n keeps the angle below one turn without changing its sine
                // or cosine, which saves precision for large products.
                const long double angle = 2 * pi * static_cast<long double>((k * t) % n) / n;
                re += x[t] * std::cos(angle);
                im -= x[t] * std::sin(angle);
            }
            power[k] = re * re + im * im;
        }
        const double d = 8000.0 / static_cast<double>(n);
        for (std::size_t m = 0; m < features; ++m) {
            long double sum = 0;
            for (std::size_t i = 0; i < power.size(); ++i) {
                const double f = static_cast<double>(i) * d;
                double w = 0;
                // A triangle: the weight climbs from 0 at the lower edge to 1 at the middle one
                // and falls back to 0 at the upper. Neighbouring filters overlap, so a bin can
                // count in two.
                if (f >= edges[m] && f <= edges[m + 2])
                    w = f < edges[m + 1] ? (f - edges[m]) / (edges[m + 1] - edges[m])
                                         : (edges[m + 2] - f) / (edges[m + 2] - edges[m + 1]);
                sum += w * power[i];
            }
            // A filter with no energy, through silence or because no bin falls inside it, gives 0
            // in place of the logarithm of 0.
            out.push_back(sum != 0 ? static_cast<double>(std::log(sum)) : 0.0);
        }
    }
    return out;
}

struct analysis {
    int result;
    unsigned int size;
    std::vector<double> values;
};

// Runs the export with room for `capacity` values plus a guard after them.
analysis run(const std::vector<unsigned char>& pcm, std::uint32_t features, std::uint32_t frame_ms,
             std::size_t capacity)
{
    // The start values stand out, so a missing write is visible; the four extra slots are the
    // guard.
    analysis a{-1, 0xDEADBEEF, std::vector<double>(capacity + 4, SENTINEL)};
    a.result = analyze_mem_to_mem(pcm.data(), static_cast<unsigned int>(pcm.size()), features, frame_ms,
                                  a.values.data(), &a.size);
    return a;
}

TEST(analyze_mem_to_mem, frame_counts)
{
    // B = 320 bytes at 20 ms: a frame is taken only if a byte lies beyond it.
    struct case_ {
        const char* name;
        std::size_t bytes;
        int result;
        unsigned int frames;
    };
    // The frame count is (bytes - 1) / 320 rounded down: 8000 bytes would hold 25 frames, but the
    // last ends with the data, so 24 remain.
    const case_ cases[] = {
        {"B", 320, 0, 0},
        {"B + 1", 321, 1, 1},
        {"2B", 640, 1, 1},
        {"2B + 1", 641, 1, 2},
        {"half a second", 8000, 1, 24},
        {"one byte", 1, 0, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pcm = random_pcm(c.bytes, 1);
        const analysis a = run(pcm, 20, 20, 24 * 20);
        EXPECT_EQ(a.result, c.result);
        // The header's frame rule is the one the analysis follows.
        EXPECT_EQ(voxsift_frame_count(static_cast<unsigned int>(c.bytes), 20), c.frames);
        EXPECT_EQ(voxsift_output_count(static_cast<unsigned int>(c.bytes), 20, 20), c.frames * 20ull);
        if (c.result == 1) {
            EXPECT_EQ(a.size, c.frames * 20);
            EXPECT_NE(a.values[c.frames * 20 - 1], SENTINEL);
        } else {
            EXPECT_EQ(a.size, 0xDEADBEEFu) << "out_size is written only on success";
        }
        // With no frames this is the very first slot; with 24 it is slot 480, the first of the
        // guard.
        EXPECT_EQ(a.values[c.frames * 20], SENTINEL) << "nothing written past F x feature_count";
    }
}

TEST(analyze_mem_to_mem, agrees_with_a_direct_dft_reference)
{
    // From 8 to 512 samples a frame; at 1 and 5 ms some of 20 or 40 filters hold no bin.
    const std::uint32_t frame_lengths[] = {1, 5, 20, 32, 33, 64};
    const std::uint32_t feature_counts[] = {1, 2, 20, 40};
    for (std::uint32_t ms : frame_lengths) {
        for (std::uint32_t m : feature_counts) {
            SCOPED_TRACE(std::to_string(ms) + " ms, " + std::to_string(m) + " features");
            // Six whole frames and 7 bytes more, so the sixth frame has something after it and
            // counts; the odd length also leaves half a sample over.
            const auto pcm = random_pcm(16 * ms * 6 + 7, ms * 100 + m);
            const std::vector<double> expected = reference_features(pcm, m, ms);
            const analysis a = run(pcm, m, ms, expected.size());
            // These two stop the test at once, as the loop below relies on every expected value
            // having been written.
            ASSERT_EQ(a.result, 1);
            ASSERT_EQ(a.size, expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR(a.values[i], expected[i], 1e-9) << "frame " << i / m << " value " << i % m;
        }
    }
}

TEST(analyze_mem_to_mem, silence_yields_zeros)
{
    const std::vector<unsigned char> pcm(8000, 0);
    const analysis a = run(pcm, 20, 20, 480);
    ASSERT_EQ(a.result, 1);
    EXPECT_EQ(std::vector<double>(a.values.begin(), a.values.begin() + 480), std::vector<double>(480, 0.0));
}

TEST(analyze_mem_to_mem, each_invalid_argument_gives_its_own_message)
{
    const std::vector<unsigned char> pcm(8000, 1);
    std::vector<double> out(480, SENTINEL);
    unsigned int size = 7;
    struct case_ {
        const char* name;
        const unsigned char* in;
        unsigned int len;
        unsigned int features;
        unsigned int frame;
        double* out;
        unsigned int* size;
        const char* message;
    };
    // The last two rows spoil several arguments at once: only the first bad one in parameter order
    // may be reported.
    const case_ cases[] = {
        {"in_buf", nullptr, 8000, 20, 20, out.data(), &size, "voxsift_engine.analyze_memory -- invalid parameter 'in_buf'"},
        {"in_buf_len", pcm.data(), 0, 20, 20, out.data(), &size, "voxsift_engine.analyze_memory -- invalid parameter 'in_buf_len'"},
        {"feature_count", pcm.data(), 8000, 0, 20, out.data(), &size, "voxsift_engine.analyze_memory -- invalid parameter 'feature_count'"},
        {"framesize", pcm.data(), 8000, 20, 0, out.data(), &size, "voxsift_engine.analyze_memory -- invalid parameter 'framesize'"},
        {"out_buf", pcm.data(), 8000, 20, 20, nullptr, &size, "voxsift_engine.analyze_memory -- invalid parameter 'out_buf'"},
        {"out_size", pcm.data(), 8000, 20, 20, out.data(), nullptr, "voxsift_engine.analyze_memory -- invalid parameter 'out_size'"},
        {"all invalid: the first wins", nullptr, 0, 0, 0, nullptr, nullptr, "voxsift_engine.analyze_memory -- invalid parameter 'in_buf'"},
        {"from framesize on", pcm.data(), 8000, 20, 0, nullptr, nullptr, "voxsift_engine.analyze_memory -- invalid parameter 'framesize'"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        capturing_log log;
        // 3 sets bits 0 and 1, both of which the logging needs.
        installed_log install(&log, 3);
        EXPECT_EQ(analyze_mem_to_mem(c.in, c.len, c.features, c.frame, c.out, c.size), 0);
        EXPECT_EQ(log.entries(), (std::vector<capturing_log::entry>{{capturing_log::kind_error, c.message}}));
        EXPECT_EQ(size, 7u);
        EXPECT_EQ(out, std::vector<double>(480, SENTINEL));
    }
}

TEST(analyze_mem_to_mem, traces_the_call_and_the_total)
{
    const std::vector<unsigned char> pcm(8000, 1);
    std::vector<double> out(480);
    unsigned int size = 0;
    capturing_log log;
    installed_log install(&log, 3);
    ASSERT_EQ(analyze_mem_to_mem(pcm.data(), 8000, 20, 20, out.data(), &size), 1);

    char trace[256];
    // How %p prints a pointer depends on the C library, so the expected text is formatted here
    // rather than spelled out.
    std::snprintf(trace, sizeof trace,
                  "voxsift_engine.analyze_memory -- in buffer = 0x%p, in buffer size = 8000, out buffer = 0x%p, "
                  "feature count = 20, framesize = 20",
                  static_cast<const void*>(pcm.data()), static_cast<void*>(out.data()));
    EXPECT_EQ(log.entries(), (std::vector<capturing_log::entry>{
                                 {capturing_log::kind_write, trace},
                                 {capturing_log::kind_write, "voxsift_engine.analyze_memory -- ok, total feature count = 480"}}));
}

TEST(analyze_mem_to_mem, logs_nothing_unless_the_log_and_bits_0_and_1_allow_it)
{
    struct case_ {
        const char* name;
        bool installed;
        std::uint32_t flags;
    };
    // In binary 1, 5 and 6 are 001, 101 and 110, so each lacks bit 0 or bit 1; 7 has both and
    // stays silent only for want of a log.
    const case_ cases[] = {{"no log", false, 7}, {"flags 1", true, 1}, {"bit 1 clear", true, 5}, {"bit 0 clear", true, 6}};
    const std::vector<unsigned char> pcm(8000, 1);
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        capturing_log log;
        installed_log install(c.installed ? &log : nullptr, c.flags);
        std::vector<double> out(480);
        unsigned int size = 0;
        EXPECT_EQ(analyze_mem_to_mem(pcm.data(), 8000, 20, 20, out.data(), &size), 1);
        EXPECT_EQ(analyze_mem_to_mem(nullptr, 8000, 20, 20, out.data(), &size), 0);
        // 320 bytes at 20 ms hold no frame that counts, so this fails without an invalid argument;
        // the calls above cover success and a refused argument.
        EXPECT_EQ(analyze_mem_to_mem(pcm.data(), 320, 20, 20, out.data(), &size), 0);
        EXPECT_EQ(log.size(), 0u);
    }
}

TEST(analyze_mem_to_mem, sizes_beyond_32_bit_arithmetic_fail_quickly_and_touch_nothing)
{
    struct case_ {
        const char* name;
        unsigned int features;
        unsigned int framesize;
    };
    // B, the bytes in a frame, is 16 times framesize: 2^28 gives 2^32, which is 0 in 32 bits, and
    // 0x10000001 gives 2^32 + 16, which is 16 and would look like a tiny frame.
    const case_ cases[] = {
        {"frames of 2^29 samples", 20, 1u << 26},
        {"B wraps to 0", 20, 1u << 28},
        {"B wraps to 16", 20, 0x10000001u},
        {"largest framesize", 20, 0xFFFFFFFFu},
        {"output larger than 4 GiB", 0xFFFFFFFFu, 20},
    };
    const std::vector<unsigned char> pcm(8000, 1);
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        capturing_log log;
        installed_log install(&log, 3);
        // Shorter than one frame of 20 values, so the call must fail before it writes any output.
        std::vector<double> out(16, SENTINEL);
        unsigned int size = 7;
        EXPECT_EQ(analyze_mem_to_mem(pcm.data(), 8000, c.features, c.framesize, out.data(), &size), 0);
        EXPECT_EQ(log.errors(), std::vector<std::string>{"voxsift_engine.analyze_memory -- analyzing failed"});
        EXPECT_EQ(size, 7u);
        EXPECT_EQ(out, std::vector<double>(16, SENTINEL));
    }
}

TEST(analyze_mem_to_mem, concurrent_calls_match_a_single_thread)
{
    const auto pcm = random_pcm(16000, 42);
    // 15999 / 320 rounds down to 49 frames.
    const analysis expected = run(pcm, 20, 20, 49 * 20);
    ASSERT_EQ(expected.result, 1);

    // Sized before the threads start and never resized, so each thread can write to its own
    // element without a lock.
    std::vector<analysis> results(8);
    std::vector<std::thread> threads;
    for (analysis& r : results) threads.emplace_back([&] { r = run(pcm, 20, 20, 49 * 20); });
    for (std::thread& t : threads) t.join();
    for (const analysis& r : results) {
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.size, expected.size);
        // Exact equality, guard included: the same input must give the same values whichever
        // thread runs it.
        EXPECT_EQ(r.values, expected.values);
    }
}

}  // namespace
