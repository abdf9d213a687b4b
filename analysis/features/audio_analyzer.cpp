#include "analysis/features/audio_analyzer.h"

#include <algorithm>
#include <cmath>

#include "common/log/log_guard.h"

audio_analyzer::audio_analyzer(std::uint32_t sample_rate_, std::uint32_t frame_size_, std::uint32_t feature_count_)
    : sample_rate(sample_rate_), feature_count(feature_count_), frame_length(0), frame_size(frame_size_), bin_spacing(0)
{
    // (rate x 0.001) x frame size in double, in that order, truncated; low 32 bits kept.
    const double samples = (static_cast<double>(sample_rate) * 0.001) * static_cast<double>(frame_size);
    frame_length = static_cast<std::uint32_t>(static_cast<std::uint64_t>(samples));

    if (!transform.create(frame_length)) {
        if (i_log* log = general_log()) log->error("audio_analyzer.audio_analyzer -- fourier_transformation.create() failed");
    }
    build_filter_edges();
    bin_spacing = static_cast<double>(sample_rate) / static_cast<double>(frame_length);
    build_edge_bins();
}

// Members go in reverse order: features, power spectrum, spectrum, the plan, the edges.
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

// Bin frequencies never fall as the bin grows, so a binary search finds the first bin
// at or above an edge by the same comparison the weights use.
void audio_analyzer::build_edge_bins()
{
    const std::size_t bins = frame_length / 2;
    edge_bins.resize(filter_edges.size());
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
}

void audio_analyzer::process_frame(const std::vector<double>* frame)
{
    if (frame == nullptr || frame->empty()) return;

    spectrum.clear();
    transform.execute(frame, &spectrum);  // a refused frame leaves the spectrum empty

    // Sized, not freed: the storage stays from frame to frame.
    const std::size_t bins = spectrum.size();
    power_spectrum.resize(bins);
    for (std::size_t i = 0; i < bins; ++i)
        power_spectrum[i] = spectrum[i].real() * spectrum[i].real() + spectrum[i].imag() * spectrum[i].imag();

    features.emplace_back();
    std::vector<double>& values = features.back();
    values.reserve(feature_count);

    // Walks the bins once, between consecutive edges lo and hi: a bin there weighs
    // (f - lo) / (hi - lo) in filter j, whose left edge is lo, and (hi - f) / (hi - lo)
    // in filter j - 1, whose right edge is hi; each sum still grows in ascending bin order.
    // A bin on hi itself belongs to the next pair: weight 0 here, the same 1 or 0 there.
    const double* power = power_spectrum.data();
    double falling = 0.0;  // filter j - 1, its rising side already summed
    for (std::size_t j = 0; j <= feature_count; ++j) {
        const double lo = filter_edges[j];
        const double hi = filter_edges[j + 1];
        const double width = hi - lo;
        // A refused frame has no bins at all.
        const std::size_t first = std::min(edge_bins[j], bins);
        const std::size_t end = std::min(edge_bins[j + 1], bins);
        double rising = 0.0;  // filter j
        if (j == 0) {
            for (std::size_t i = first; i < end; ++i) rising = rising + (bin_frequency(i) - lo) / width * power[i];
        } else if (j == feature_count) {
            for (std::size_t i = first; i < end; ++i) falling = falling + (hi - bin_frequency(i)) / width * power[i];
        } else {
            for (std::size_t i = first; i < end; ++i) {
                const double f = bin_frequency(i);
                const double up = (f - lo) / width;
                const double down = (hi - f) / width;
                rising = rising + up * power[i];
                falling = falling + down * power[i];
            }
        }
        if (j > 0) values.push_back(falling);
        falling = rising;
    }
    // The logarithms after all sums: they then wait on no sum and overlap each other.
    for (double& value : values) value = value != 0.0 ? std::log(value) : 0.0;
}
