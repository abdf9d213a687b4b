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
    build_filter_spans();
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
// above (or at) a frequency by the same comparison the weights use.
std::size_t audio_analyzer::first_bin_above(double frequency, bool or_equal) const
{
    std::size_t low = 0, high = frame_length / 2;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        const double f = bin_frequency(mid);
        if (or_equal ? !(f < frequency) : f > frequency)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

void audio_analyzer::build_filter_spans()
{
    filter_spans.resize(feature_count);
    for (std::size_t k = 0; k < feature_count; ++k) {
        // Weighed are the bins with left <= f <= right; below centre on the rising side.
        const std::size_t first = first_bin_above(filter_edges[k], true);
        const std::size_t end = std::max(first, first_bin_above(filter_edges[k + 2], false));
        const std::size_t centre = std::min(std::max(first, first_bin_above(filter_edges[k + 1], true)), end);
        filter_spans[k] = {first, centre, end};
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

    const double* power = power_spectrum.data();
    for (std::size_t k = 0; k < feature_count; ++k) {
        const double left = filter_edges[k];
        const double centre = filter_edges[k + 1];
        const double right = filter_edges[k + 2];
        // A refused frame has no bins at all.
        const std::size_t first = std::min(filter_spans[k].first, bins);
        const std::size_t middle = std::min(filter_spans[k].centre, bins);
        const std::size_t end = std::min(filter_spans[k].end, bins);
        double sum = 0.0;
        for (std::size_t i = first; i < middle; ++i) {
            const double weight = (bin_frequency(i) - left) / (centre - left);
            sum = sum + weight * power[i];
        }
        for (std::size_t i = middle; i < end; ++i) {
            const double weight = (right - bin_frequency(i)) / (right - centre);
            sum = sum + weight * power[i];
        }
        values.push_back(sum != 0.0 ? std::log(sum) : 0.0);
    }
}
