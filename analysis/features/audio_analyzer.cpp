#include "analysis/features/audio_analyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "analysis/features/hot_path.h"
#include "common/log/log_guard.h"

namespace {

// Doubles operated on lane by lane; plain scalar code where there is no vector unit.
typedef double pair_of_doubles __attribute__((vector_size(16)));
typedef double four_doubles __attribute__((vector_size(32)));

}  // namespace

audio_analyzer::audio_analyzer(std::uint32_t sample_rate_, std::uint32_t frame_size_, std::uint32_t feature_count_)
    : sample_rate(sample_rate_),
      feature_count(feature_count_),
      frame_length(0),
      frame_size(frame_size_),
      features(feature_arena::allocator<feature_vector>(&arena)),
      bin_spacing(0)
{
    // (rate x 0.001) x frame size in double, in that order, truncated; low 32 bits kept.
    const double samples = (static_cast<double>(sample_rate) * 0.001) * static_cast<double>(frame_size);
    frame_length = static_cast<std::uint32_t>(static_cast<std::uint64_t>(samples));

    if (!transform.create(frame_length)) {
        if (i_log* log = general_log()) log->error("audio_analyzer.audio_analyzer -- fourier_transformation.create() failed");
    }
    build_filter_edges();
    bin_spacing = static_cast<double>(sample_rate) / static_cast<double>(frame_length);
    build_edge_pairs();
}

// Members go in reverse order: features, power spectrum, spectrum, the plan, the edges.
audio_analyzer::~audio_analyzer() = default;

void audio_analyzer::store_features_in(double* storage, std::size_t frames)
{
    std::size_t list = 0, count = 0;
    if (__builtin_mul_overflow(frames, sizeof(feature_vector), &list) ||
        __builtin_mul_overflow(frames, std::size_t{feature_count}, &count))
        throw std::bad_alloc();
    arena.reserve(feature_arena::room_for(list));
    features.reserve(frames);
    arena.lend(storage, count);
}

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

// Bin frequencies never fall as the bin grows, so a binary search finds the first bin
// at or above an edge by the same comparison the weights use.
void audio_analyzer::build_edge_pairs()
{
    const std::size_t bins = frame_length / 2;
    std::vector<std::size_t> edge_bins(filter_edges.size());
    for (std::size_t j = 0; j < filter_edges.size(); ++j) {
        std::size_t low = 0, high = bins;
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (bin_frequency(mid) < filter_edges[j])
                low = mid + 1;
            else
                high = mid;
        }
        edge_bins[j] = low;
    }

    edge_pairs.resize(filter_edges.size() - 1);
    for (std::size_t j = 0; j < edge_pairs.size(); ++j) {
        edge_pair& pair = edge_pairs[j];
        const double lo = filter_edges[j], hi = filter_edges[j + 1];
        const double bin = static_cast<double>(edge_bins[j]);
        for (std::size_t lane = 0; lane < 4; ++lane) {
            pair.edges[lane] = lane % 2 == 0 ? lo : hi;
            pair.widths[lane] = lane % 2 == 0 ? hi - lo : lo - hi;
            pair.bin_numbers[lane] = lane < 2 ? bin : bin + 1.0;
        }
        pair.first = edge_bins[j];
        pair.count = edge_bins[j + 1] - edge_bins[j];
    }
}

VOXSIFT_HOT_PATH void audio_analyzer::process_frame(const std::vector<double>* frame)
{
    if (frame == nullptr || frame->empty()) return;

    // A refused frame leaves the spectrum empty. A delivered one replaces every entry, so
    // the storage of the last frame is overwritten in place rather than emptied first.
    if (!transform.execute(frame, &spectrum)) spectrum.clear();

    // Sized, not freed: the storage stays from frame to frame.
    const std::size_t bins = spectrum.size();
    power_spectrum.resize(bins);
    for (std::size_t i = 0; i < bins; ++i)
        power_spectrum[i] = spectrum[i].real() * spectrum[i].real() + spectrum[i].imag() * spectrum[i].imag();

    features.emplace_back(feature_arena::allocator<double>(&arena));
    feature_vector& values = features.back();
    // Sized at once and filled in place: appending value by value would make the sums
    // live across a possible reallocation, which sends them through memory each filter.
    // The arena leaves the new values unset; each one is written below.
    values.resize(feature_count);
    double* value = values.data();

    // A refused frame has no bins: every sum is 0, and so is every value.
    if (bins == 0) {
        std::fill(values.begin(), values.end(), 0.0);
        return;
    }

    // Walks the bins once, pair of edges by pair of edges: between lo and hi a bin weighs
    // (f - lo) / (hi - lo) in filter j, whose left edge is lo, and (hi - f) / (hi - lo)
    // in filter j - 1, whose right edge is hi; each sum still grows in ascending bin order.
    // A bin on hi itself belongs to the next pair: weight 0 here, the same 1 or 0 there.
    // Two bins go through one four-lane division: lanes {f - lo, f - hi} of bin i, then
    // of bin i + 1, over {hi - lo, lo - hi}. (f - hi) / (lo - hi) is (hi - f) / (hi - lo)
    // with both signs flipped, which rounds to the same bits, and f < hi keeps it from
    // being -0. Each lane is the plain IEEE operation, so every bit is that of the scalar
    // formula. Below edge 1 the falling sum and above edge M the rising one belong to no
    // filter and are dropped. The two sums are separate chains, so a pair's rising sum
    // does not wait for the last pair's falling one. Bin numbers count up in doubles,
    // exact far beyond any frame length, which spares a conversion per bin.
    const double* power = power_spectrum.data();
    const double spacing = bin_spacing;
    const four_doubles spacings = {spacing, spacing, spacing, spacing};
    const four_doubles two = {2.0, 2.0, 2.0, 2.0};
    double falling = 0.0;
    for (std::size_t j = 0; j < edge_pairs.size(); ++j) {
        const edge_pair& pair = edge_pairs[j];
        four_doubles edges, widths, bin_numbers;
        std::memcpy(&edges, pair.edges, sizeof edges);
        std::memcpy(&widths, pair.widths, sizeof widths);
        std::memcpy(&bin_numbers, pair.bin_numbers, sizeof bin_numbers);
        double rising = 0.0;
        const double* p = power + pair.first;
        const double* const two_by_two_end = p + (pair.count & ~std::size_t{1});
        for (; p != two_by_two_end; p += 2, bin_numbers = bin_numbers + two) {
            pair_of_doubles two_powers;
            std::memcpy(&two_powers, p, sizeof two_powers);
            const four_doubles powers = __builtin_shufflevector(two_powers, two_powers, 0, 0, 1, 1);
            const four_doubles terms = (bin_numbers * spacings - edges) / widths * powers;
            rising = rising + terms[0];
            falling = falling + terms[1];
            rising = rising + terms[2];
            falling = falling + terms[3];
        }
        if (pair.count % 2 != 0) {
            const pair_of_doubles f = {bin_numbers[0] * spacing, bin_numbers[0] * spacing};
            const pair_of_doubles lo_hi = {pair.edges[0], pair.edges[1]};
            const pair_of_doubles width = {pair.widths[0], pair.widths[1]};
            const pair_of_doubles powers = {*p, *p};
            const pair_of_doubles terms = (f - lo_hi) / width * powers;
            rising = rising + terms[0];
            falling = falling + terms[1];
        }
        if (j > 0) value[j - 1] = falling;
        falling = rising;
    }
    // The logarithms after all sums: they then wait on no sum and overlap each other.
    for (double& value : values) value = value != 0.0 ? std::log(value) : 0.0;
}
