#include "analysis/features/audio_analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "analysis/features/energy_log.h"
#include "analysis/features/hot_path.h"
#include "common/log/log_guard.h"

namespace {

// Lane-wise IEEE operations that GCC emits as vector code at any optimisation level
// (and splits where the target's vectors are narrower), rather than loops it vectorises
// only from -O3 on.
typedef double pair_of_doubles __attribute__((vector_size(16)));
typedef double four_doubles __attribute__((vector_size(32)));
typedef std::int16_t eight_samples __attribute__((vector_size(16)));
typedef std::int32_t eight_ints __attribute__((vector_size(32)));

#define VOXSIFT_INLINE inline __attribute__((always_inline))

// Signed 16-bit little-endian samples to doubles, exactly.
VOXSIFT_INLINE void convert_samples(const unsigned char* bytes, double* out, std::uint32_t count)
{
    std::uint32_t s = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The bytes already are the host's samples.
    for (; s + 8 <= count; s += 8) {
        eight_samples samples;
        std::memcpy(&samples, bytes + 2 * static_cast<std::size_t>(s), sizeof samples);
        const eight_ints ints = __builtin_convertvector(samples, eight_ints);
        const four_doubles low = __builtin_convertvector(__builtin_shufflevector(ints, ints, 0, 1, 2, 3), four_doubles);
        const four_doubles high = __builtin_convertvector(__builtin_shufflevector(ints, ints, 4, 5, 6, 7), four_doubles);
        std::memcpy(out + s, &low, sizeof low);
        std::memcpy(out + s + 4, &high, sizeof high);
    }
#endif
    for (; s < count; ++s) {
        const std::size_t at = 2 * static_cast<std::size_t>(s);
        out[s] = static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8))));
    }
}

// re x re + im x im for each bin, four bins at a time: the same two products and one sum.
VOXSIFT_INLINE void power_of(const std::complex<double>* bins, double* power, std::size_t count)
{
    const double* parts = reinterpret_cast<const double*>(bins);  // re, im, re, im, ...
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        four_doubles low, high;  // bins i, i + 1 and i + 2, i + 3
        std::memcpy(&low, parts + 2 * i, sizeof low);
        std::memcpy(&high, parts + 2 * i + 4, sizeof high);
        low = low * low;
        high = high * high;
#if defined(__i386__)
        // Two doubles to a register (SSE2, no AVX build here): the real parts and the
        // imaginary parts in bin order, each from two unpacks, stay in registers, where the
        // reordering below would go through memory.
        const four_doubles sums = __builtin_shufflevector(low, high, 0, 2, 4, 6) + __builtin_shufflevector(low, high, 1, 3, 5, 7);
#else
        // Summed as bins i, i + 2, i + 1, i + 3 (the pairs each half of a vector holds), then
        // put in order: one reordering rather than one for each operand.
        const four_doubles crossed = __builtin_shufflevector(low, high, 0, 4, 2, 6) + __builtin_shufflevector(low, high, 1, 5, 3, 7);
        const four_doubles sums = __builtin_shufflevector(crossed, crossed, 0, 2, 1, 3);
#endif
        std::memcpy(power + i, &sums, sizeof sums);
    }
    for (; i < count; ++i) power[i] = bins[i].real() * bins[i].real() + bins[i].imag() * bins[i].imag();
}

}  // namespace

audio_analyzer::audio_analyzer(std::uint32_t sample_rate_, std::uint32_t frame_size_, std::uint32_t feature_count_,
                               without_transform)
    : sample_rate(sample_rate_), feature_count(feature_count_), frame_length(0), frame_size(frame_size_)
{
    // (rate x 0.001) x frame size in double, in that order, truncated; low 32 bits kept.
    const double samples = (static_cast<double>(sample_rate) * 0.001) * static_cast<double>(frame_size);
    frame_length = static_cast<std::uint32_t>(static_cast<std::uint64_t>(samples));
    build_filter_edges();
}

audio_analyzer::audio_analyzer(std::uint32_t sample_rate_, std::uint32_t frame_size_, std::uint32_t feature_count_)
    : audio_analyzer(sample_rate_, frame_size_, feature_count_, without_transform{})
{
    const bool planned = transform.create(frame_length);
    if (!planned) {
        if (i_log* log = general_log()) log->error("audio_analyzer.audio_analyzer -- fourier_transformation.create() failed");
    }
    // Without a plan every frame is refused and gives zeros: no weight would ever be used.
    if (planned) build_filter_weights();
}

void audio_analyzer::describe_filters(std::uint32_t sample_rate, std::uint32_t frame_size, std::uint32_t feature_count,
                                      std::vector<double>& edges, std::vector<filter_bins>& bins)
{
    audio_analyzer bank(sample_rate, frame_size, feature_count, without_transform{});
    bank.build_filter_weights();
    edges = bank.filter_edges;
    bins.clear();
    for (std::uint32_t k = 0; k < feature_count; ++k) bins.push_back(bank.bins_of(k));
}

// Filter k rises over pair k and falls over pair k + 1; of those bins, only one on its left
// edge itself weighs 0. The bins with a weight are therefore one unbroken run.
audio_analyzer::filter_bins audio_analyzer::bins_of(std::uint32_t filter) const
{
    std::uint32_t first = 0, end = 0;
    for (const pair_span& span : spans) {
        if (span.pair != filter && span.pair != filter + 1) continue;
        for (std::uint32_t bin = span.first; bin < span.first + span.count; ++bin) {
            const double weight = weights[2 * static_cast<std::size_t>(bin) + (span.pair == filter ? 0 : 1)];
            if (!(weight > 0.0)) continue;
            if (end == first) first = bin;
            end = bin + 1;
        }
    }
    return {first, end - first};
}

// Members go in reverse order: the weights and spans, then features, power spectrum,
// spectrum, the plan, the edges.
audio_analyzer::~audio_analyzer() = default;

void audio_analyzer::build_filter_edges()
{
    const double mel_low = 2595.0 * std::log10(1.0);
    const double mel_high = 2595.0 * std::log10(static_cast<double>(sample_rate) * 0.5 / 700.0 + 1.0);
    // Divided by M + 2, not M + 1: the last gap, up to the upper bound, is two steps wide.
    const double step = (mel_high - mel_low) / (static_cast<double>(feature_count) + 2.0);

    const std::size_t count = static_cast<std::size_t>(feature_count) + 2;
    filter_edges.assign(count, 0.0);
    filter_edges[0] = mel_low;
    for (std::size_t j = 1; j <= feature_count; ++j) filter_edges[j] = filter_edges[j - 1] + step;
    filter_edges[count - 1] = mel_high;

    for (double& edge : filter_edges) edge = (std::pow(10.0, edge / 2595.0) - 1.0) * 700.0;
}

// A bin's weight in a filter depends on the bin's frequency and the filter's edges only,
// so it is worked out here once, by the very operations a frame would use, to the same
// double. Bin frequencies never fall as the bin grows, so one walk over bins and edges
// together finds each bin's pair by the comparisons the weights use: bin i lies in pair j
// when edge j <= f < edge j + 1. A bin at or above the last edge weighs 0 everywhere.
void audio_analyzer::build_filter_weights()
{
    const std::uint32_t bins = frame_length / 2;
    const double spacing = static_cast<double>(sample_rate) / static_cast<double>(frame_length);
    weights.assign(2 * static_cast<std::size_t>(bins), 0.0);
    std::size_t pair = 0;
    for (std::uint32_t bin = 0; bin < bins; ++bin) {
        const double f = static_cast<double>(bin) * spacing;
        while (pair + 1 < filter_edges.size() && !(f < filter_edges[pair + 1])) ++pair;
        if (pair + 1 == filter_edges.size()) break;
        const double lo = filter_edges[pair], hi = filter_edges[pair + 1];
        // Filter pair rises from lo to its centre hi; filter pair - 1 falls from its centre
        // lo to its right edge hi.
        weights[2 * static_cast<std::size_t>(bin)] = (f - lo) / (hi - lo);
        weights[2 * static_cast<std::size_t>(bin) + 1] = (hi - f) / (hi - lo);
        if (spans.empty() || spans.back().pair != pair) {
            const bool continues = !spans.empty() && spans.back().pair + 1 == pair;
            spans.push_back({static_cast<std::uint32_t>(pair), bin, 0, continues});
        }
        ++spans.back().count;
    }
    spans.shrink_to_fit();

    // Filter k holds a bin when pair k or pair k + 1 does.
    std::uint32_t filters_with_bins = 0;
    for (std::size_t s = 0; s < spans.size(); ++s) {
        const bool counted_before = s > 0 && spans[s].continues;
        filters_with_bins += (spans[s].pair > 0 && !counted_before ? 1u : 0u) + (spans[s].pair < feature_count ? 1u : 0u);
    }
    some_filter_without_bins = filters_with_bins < feature_count;
}

// Filter k sums its rising side over pair k, then its falling side over pair k + 1, each
// bin in ascending order, so one walk over the spans carries two sums: the falling one
// continues the rising sum of the pair before (or starts from 0 when that pair holds no
// bin), the rising one starts afresh. The rising sum of pair j is filter j's value until
// the falling sum of pair j + 1, if that pair holds bins, replaces it. The falling sum of
// pair 0 and the rising one of pair M belong to no filter.
VOXSIFT_INLINE void audio_analyzer::filter_power(const double* power, double* row) const
{
    if (some_filter_without_bins) std::fill(row, row + feature_count, 0.0);
    double rising = 0.0;
    for (const pair_span& span : spans) {
        double falling = span.continues ? rising : 0.0;
        rising = 0.0;
        const double* p = power + span.first;
        const double* w = weights.data() + 2 * static_cast<std::size_t>(span.first);
        for (std::uint32_t n = 0; n < span.count; ++n, w += 2) {
            pair_of_doubles two_weights;
            std::memcpy(&two_weights, w, sizeof two_weights);
            const pair_of_doubles powers = {p[n], p[n]};
            const pair_of_doubles terms = two_weights * powers;
            rising = rising + terms[0];
            falling = falling + terms[1];
        }
        if (span.pair > 0) row[span.pair - 1] = falling;
        if (span.pair < feature_count) row[span.pair] = rising;
    }

    // The logarithms after all sums: they then wait on no sum and overlap each other.
    log_energies(row, feature_count);
}

VOXSIFT_HOT_PATH void audio_analyzer::compute_frame(const unsigned char* samples, double* row)
{
    double* input = transform.input_buffer();
    // No plan: every frame is refused, every sum is 0, and so is every value.
    if (input == nullptr) {
        std::fill(row, row + feature_count, 0.0);
        return;
    }
    convert_samples(samples, input, frame_length);
    const std::complex<double>* bins = transform.execute_in_place();
    power_spectrum.resize(frame_length / 2);
    power_of(bins, power_spectrum.data(), power_spectrum.size());
    filter_power(power_spectrum.data(), row);
}

void audio_analyzer::process_frame(const std::vector<double>* frame)
{
    if (frame == nullptr || frame->empty()) return;

    // A refused frame leaves the spectrum empty, and its power spectrum too.
    if (!transform.execute(frame, &spectrum)) spectrum.clear();
    power_spectrum.resize(spectrum.size());
    power_of(spectrum.data(), power_spectrum.data(), spectrum.size());

    features.emplace_back(feature_count);
    double* row = features.back().data();
    if (spectrum.empty())
        std::fill(row, row + feature_count, 0.0);
    else
        filter_power(power_spectrum.data(), row);
}
