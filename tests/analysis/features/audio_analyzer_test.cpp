/*
 * Drives audio_analyzer through its two entry points, process_frame with samples as doubles and
 * compute_frame with raw bytes, and checks the log filter energies they give. The first tests pin
 * single behaviours: edges, frame length, silence, refused frames, a pure cosine, a transform that
 * cannot be planned. The parameterised test at the end runs a second, plainly written analysis
 * beside the analyzer and demands the same bits from both entry points. pcm_of turns a frame into
 * bytes so that both get the same samples, and the random frames come from fixed seeds, so a
 * failure repeats.
 */
#include "analysis/features/audio_analyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/features/energy_log.h"
#include "analysis/features/fourier_transformation.h"

#include "tests/support/capturing_log.h"

namespace {

const double PI = std::acos(-1.0);

// A frame's samples as the signed 16-bit little-endian bytes compute_frame reads.
std::vector<unsigned char> pcm_of(const std::vector<double>& frame)
{
    std::vector<unsigned char> bytes;
    for (double v : frame) {
        // The cast to int16_t drops any fraction and is defined only while the whole part fits
        // -32768 to 32767. Going on to uint16_t lets the mask and shift below work on plain bits:
        // -2 becomes 0xFFFE and is stored as FE, FF.
        const auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
        bytes.push_back(static_cast<unsigned char>(bits & 0xFF));
        bytes.push_back(static_cast<unsigned char>(bits >> 8));
    }
    return bytes;
}

TEST(audio_analyzer, filter_edges_match_the_published_table)
{
    struct case_ {
        const char* name;
        std::uint32_t features;
        std::vector<double> edges;
    };
    // M filters have M + 2 edges, since neighbouring filters share them. The inner edges are
    // multiples of one (M + 2)th of the mel range, and the last is 4000 Hz itself: for M = 1 the
    // range of about 2146 mel gives a step of 715.4 mel, which is 620.58 Hz.
    const case_ cases[] = {
        {"M = 20", 20, {0, 63.289, 132.3, 207.55, 289.604, 379.077, 476.64, 583.023, 699.024, 825.514, 963.44,
                        1113.836, 1277.829, 1456.65, 1651.639, 1864.257, 2096.098, 2348.901, 2624.561, 2925.143,
                        3252.902, 4000}},
        {"M = 1", 1, {0, 620.58, 4000}},
        {"M = 2", 2, {0, 426.803, 1113.836, 4000}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        audio_analyzer analyzer(8000, 20, c.features);
        const std::vector<double>& edges = analyzer.get_filter_edges();
        ASSERT_EQ(edges.size(), c.edges.size());
        // The table has three decimals, so half a unit of the third is the closest it can be
        // matched.
        for (std::size_t i = 0; i < edges.size(); ++i) EXPECT_NEAR(edges[i], c.edges[i], 0.0005) << "edge " << i;
    }
}

TEST(audio_analyzer, frame_length_is_eight_samples_a_millisecond)
{
    EXPECT_EQ(audio_analyzer(8000, 20, 20).get_frame_length(), 160u);
    EXPECT_EQ(audio_analyzer(8000, 1, 20).get_frame_length(), 8u);
    EXPECT_EQ(audio_analyzer(8000, 32, 20).get_frame_length(), 256u);
}

// Null and empty count as no frame at all, unlike a frame of the wrong length, which still takes a
// row in the next test.
TEST(audio_analyzer, null_or_empty_frames_add_no_vector)
{
    audio_analyzer analyzer(8000, 20, 20);
    std::vector<double> empty;
    analyzer.process_frame(nullptr);
    analyzer.process_frame(&empty);
    EXPECT_TRUE(analyzer.get_features().empty());
}

TEST(audio_analyzer, silence_or_a_refused_frame_yields_m_zeros)
{
    audio_analyzer analyzer(8000, 20, 20);
    std::vector<double> zeros(160, 0.0);
    std::vector<double> wrong_length(159, 1000.0);
    analyzer.process_frame(&zeros);
    // One sample short of the 160 that 20 ms need: the row is appended all the same, so the rows
    // keep step with the frames given.
    analyzer.process_frame(&wrong_length);
    ASSERT_EQ(analyzer.get_features().size(), 2u);
    for (const audio_analyzer::feature_vector& values : analyzer.get_features())
        EXPECT_EQ(values, std::vector<double>(20, 0.0));
    // A row that holds no zeros yet, so that a value left unwritten shows.
    std::vector<double> row(20, 7.0);
    analyzer.compute_frame(pcm_of(zeros).data(), row.data());
    EXPECT_EQ(row, std::vector<double>(20, 0.0));
}

// Equal samples put the whole energy in bin 0. The first filter starts at edge 0 and weighs
// nothing there, so every sum is exactly 0 and is reported as 0, not as the minus infinity a plain
// logarithm would give.
TEST(audio_analyzer, energy_at_zero_hertz_never_enters_a_filter)
{
    audio_analyzer analyzer(8000, 20, 20);
    std::vector<double> constant(160, 12345.0);
    analyzer.process_frame(&constant);
    EXPECT_EQ(analyzer.get_features().at(0), std::vector<double>(20, 0.0));
}

TEST(audio_analyzer, a_cosine_lands_in_the_filters_that_span_its_frequency)
{
    // 20 ms frames: bins every 50 Hz; bin 10 is 500 Hz, between edges 6 and 8.
    const std::uint32_t n = 160;
    const double amplitude = 1000.0;
    audio_analyzer analyzer(8000, 20, 20);
    std::vector<double> frame(n);
    // Ten whole periods fit the 160 samples, so the energy stays in bin 10 and does not leak into
    // its neighbours.
    for (std::uint32_t i = 0; i < n; ++i) frame[i] = amplitude * std::cos(2 * PI * 10 * i / n);
    analyzer.process_frame(&frame);
    const audio_analyzer::feature_vector& values = analyzer.get_features().at(0);
    const std::vector<double>& e = analyzer.get_filter_edges();

    // An unscaled transform gives a cosine of amplitude A the value n / 2 * A in its bin: here 80
    // * 1000 = 80000, a power of 6.4e9.
    const double power = (n / 2 * amplitude) * (n / 2 * amplitude);
    const double f = 500.0;
    // Filter 5 rises from e[5] to its peak e[6] and falls to e[7]; 500 Hz lies on filter 5's
    // falling side and on filter 6's rising side.
    ASSERT_LT(e[6], f);
    ASSERT_GT(e[7], f);
    // With edges 476.64 and 583.023 the weights at 500 Hz are about 0.78 for filter 5 and 0.22 for
    // filter 6; together they make 1, as the two slopes share the same pair of edges.
    EXPECT_NEAR(values[5], std::log((e[7] - f) / (e[7] - e[6]) * power), 1e-6);
    EXPECT_NEAR(values[6], std::log((f - e[6]) / (e[7] - e[6]) * power), 1e-6);
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (k == 5 || k == 6) continue;
        // These are natural logarithms, so 20 less means an energy about 4.9e8 times smaller.
        // values[6] is about 21.06, so a filter whose sum is exactly 0, reported as 0, also
        // passes.
        EXPECT_LT(values[k], values[6] - 20) << "filter " << k << " holds only rounding noise";
    }
}

TEST(audio_analyzer, reports_a_transform_that_cannot_be_planned_and_carries_on)
{
    capturing_log log;
    // Installed before the analyzer is built, because the failure is reported while constructing:
    // the log is checked before any frame is given.
    installed_log install(&log, 3);
    // 2^25 ms frames need 2^28 samples, whose output buffer size no longer fits in 32 bits.
    audio_analyzer analyzer(8000, 1u << 25, 2);
    EXPECT_EQ(log.errors(), std::vector<std::string>{"audio_analyzer.audio_analyzer -- fourier_transformation.create() failed"});
    // Far fewer samples than the 2^28 of a full frame, yet a row of zeros is still appended, one
    // per filter.
    std::vector<double> frame(16, 1.0);
    analyzer.process_frame(&frame);
    EXPECT_EQ(analyzer.get_features().at(0), std::vector<double>(2, 0.0));
    // No samples are read without a plan: there are none to read here.
    std::vector<double> row(2, 7.0);
    analyzer.compute_frame(nullptr, row.data());
    EXPECT_EQ(row, std::vector<double>(2, 0.0));
}

TEST(audio_analyzer, compute_frame_writes_the_row_process_frame_appends_and_nothing_else)
{
    std::mt19937 gen(3);
    // Whole numbers over the full 16-bit range pass through pcm_of unchanged, so both entry points
    // analyse identical samples.
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<std::vector<double>> frames(4, std::vector<double>(160));
    for (std::vector<double>& frame : frames)
        for (double& v : frame) v = sample(gen);

    // Two analyzers, so that the second one's feature list can show that compute_frame writes to
    // the caller's row alone.
    audio_analyzer sequence(8000, 20, 13);
    audio_analyzer rows(8000, 20, 13);
    // Four rows and a guard after them.
    std::vector<double> storage(4 * 13 + 1, -1.0);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        sequence.process_frame(&frames[i]);
        rows.compute_frame(pcm_of(frames[i]).data(), storage.data() + 13 * i);
    }
    EXPECT_TRUE(rows.get_features().empty()) << "rows are not kept";
    ASSERT_EQ(sequence.get_features().size(), 4u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        // Compared without a tolerance: both ways must arrive at the same doubles.
        EXPECT_EQ(std::vector<double>(storage.begin() + 13 * i, storage.begin() + 13 * (i + 1)),
                  sequence.get_features()[i]);
    }
    // Row i starts at 13 * i, so the four rows take indices 0 to 51 and the guard is at 52.
    EXPECT_EQ(storage[52], -1.0) << "written past the rows";
}

// The analysis written out as plainly as it is defined: mel edges by repeated steps,
// and every filter weighing every bin. The analyzer must give the same bits.
struct literal_analysis {
    literal_analysis(std::uint32_t frame_ms, std::uint32_t filters) : n(frame_ms * 8), m(filters)
    {
        const double mel_low = 2595 * std::log10(1.0);
        const double mel_high = 2595 * std::log10(8000.0 * 0.5 / 700 + 1);
        // Divided by m + 2 although there are only m + 1 gaps between the edges. The last edge is
        // set to mel_high below instead of being stepped to, so the last gap is two steps wide.
        const double step = (mel_high - mel_low) / (m + 2.0);
        edges.push_back(mel_low);
        // Adding the step to the previous edge rounds differently from multiplying j * step. The
        // edges are compared bit for bit, so the additions must stay.
        for (std::uint32_t j = 1; j <= m; ++j) edges.push_back(edges.back() + step);
        edges.push_back(mel_high);
        // Converted to hertz only after the stepping, since the steps are equal in mels and not in
        // hertz.
        for (double& e : edges) e = (std::pow(10.0, e / 2595) - 1) * 700;
        transform.create(n);
    }

    // Expects n samples, the length the constructor planned the transform for, and returns m
    // values.
    std::vector<double> features(const std::vector<double>& frame)
    {
        std::vector<std::complex<double>> spectrum;
        transform.execute(&frame, &spectrum);
        std::vector<double> power;
        for (const std::complex<double>& c : spectrum) power.push_back(c.real() * c.real() + c.imag() * c.imag());
        // The distance between bins in hertz: 50 for 20 ms frames of 160 samples, 1000 for 1 ms
        // frames of 8.
        const double d = 8000.0 / n;
        std::vector<double> values;
        for (std::uint32_t k = 0; k < m; ++k) {
            const double left = edges[k], centre = edges[k + 1], right = edges[k + 2];
            double sum = 0;
            for (std::size_t i = 0; i < power.size(); ++i) {
                const double f = i * d;
                double w;
                // A triangle of height 1. A bin exactly on the centre takes the last branch and
                // weighs 1, and one exactly on an outer edge weighs 0. Neither division is reached
                // with f strictly outside the triangle.
                if (f < left || f > right)
                    w = 0;
                else if (f < centre)
                    w = (f - left) / (centre - left);
                else
                    w = (right - f) / (right - centre);
                // Bins are added in rising order, and another order could round differently. A
                // term of weight 0 leaves the sum's bits alone, so skipping the bins outside a
                // filter gives the same result.
                sum = sum + w * power[i];
            }
            values.push_back(sum);
        }
        // The analysis's own logarithm (on 32-bit x86 its table's, not the C library's x87
        // one, which rounds some values the other way; energy_log_test holds it to logq).
        log_energies(values.data(), m);
        // A filter that no bin reaches has the sum 0, and log_energies leaves it at 0.
        return values;
    }

    std::uint32_t n;
    std::uint32_t m;
    // m + 2 values in hertz, rising; filter k spans edges k to k + 2 and peaks at k + 1.
    std::vector<double> edges;
    fourier_transformation transform;
};

// The parameters are the frame length in milliseconds and then the number of filters.
class audio_analyzer_bits : public ::testing::TestWithParam<std::tuple<std::uint32_t, std::uint32_t>> {};

TEST_P(audio_analyzer_bits, match_every_filter_over_every_bin)
{
    const std::uint32_t frame_ms = std::get<0>(GetParam());
    const std::uint32_t filters = std::get<1>(GetParam());
    literal_analysis reference(frame_ms, filters);
    audio_analyzer analyzer(8000, frame_ms, filters);
    ASSERT_EQ(analyzer.get_filter_edges().size(), reference.edges.size());
    // Compares bytes, because == would take 0.0 and -0.0 for equal. The size check above keeps the
    // read within both arrays.
    EXPECT_EQ(std::memcmp(analyzer.get_filter_edges().data(), reference.edges.data(), reference.edges.size() * 8), 0);

    // Each combination gets its own repeatable frames: 20 ms with 13 filters has the seed 20013.
    std::mt19937 gen(frame_ms * 1000 + filters);
    // Full scale, then quiet frames whose small powers sit near the rounding of the sums.
    const int amplitudes[] = {32768, 32768, 32768, 64, 1};
    std::vector<std::vector<double>> expected, rows;
    for (int amplitude : amplitudes) {
        // Amplitude 32768 covers the whole 16-bit range, while amplitude 1 leaves only the samples
        // -1 and 0.
        std::uniform_int_distribution<int> sample(-amplitude, amplitude - 1);
        std::vector<double> frame(reference.n);
        for (double& v : frame) v = sample(gen);
        analyzer.process_frame(&frame);
        // Filled with 7.0 so that a filter without bins must have its 0 written. The same analyzer
        // serves both calls in turn, so neither may disturb the other's results.
        rows.emplace_back(filters, 7.0);
        analyzer.compute_frame(pcm_of(frame).data(), rows.back().data());
        expected.push_back(reference.features(frame));
    }
    const audio_analyzer::feature_list& features = analyzer.get_features();
    ASSERT_EQ(features.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ASSERT_EQ(features[i].size(), filters);
        EXPECT_EQ(std::memcmp(features[i].data(), expected[i].data(), filters * sizeof(double)), 0) << "process_frame";
        EXPECT_EQ(std::memcmp(rows[i].data(), expected[i].data(), filters * sizeof(double)), 0) << "compute_frame";
    }
}

// 1 ms frames have bins 1000 Hz apart, so most of 40 or 128 filters hold no bin at all;
// of 4096 filters most hold none at any frame length here.
INSTANTIATE_TEST_SUITE_P(frames_and_filters, audio_analyzer_bits,
                         ::testing::Combine(::testing::Values(1u, 7u, 10u, 20u, 25u, 32u, 64u),
                                            ::testing::Values(1u, 2u, 13u, 20u, 40u, 128u, 4096u)),
                         [](const ::testing::TestParamInfo<audio_analyzer_bits::ParamType>& info) {
                             // Test names may hold only letters, digits and underscores, hence
                             // names such as 20_ms_13_filters.
                             return std::to_string(std::get<0>(info.param)) + "_ms_" +
                                    std::to_string(std::get<1>(info.param)) + "_filters";
                         });

}  // namespace
