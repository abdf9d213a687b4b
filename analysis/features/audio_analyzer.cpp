#include "analysis/features/audio_analyzer.h"

#include <cmath>

#include "common/log/log_guard.h"

audio_analyzer::audio_analyzer(std::uint32_t sample_rate_, std::uint32_t frame_size_, std::uint32_t feature_count_)
    : sample_rate(sample_rate_), feature_count(feature_count_), frame_length(0), frame_size(frame_size_)
{
    // (rate x 0.001) x frame size in double, in that order, truncated; low 32 bits kept.
    const double samples = (static_cast<double>(sample_rate) * 0.001) * static_cast<double>(frame_size);
    frame_length = static_cast<std::uint32_t>(static_cast<std::uint64_t>(samples));

    if (!transform.create(frame_length)) {
        if (i_log* log = general_log()) log->error("audio_analyzer.audio_analyzer -- fourier_transformation.create() failed");
    }
    build_filter_edges();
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

void audio_analyzer::process_frame(const std::vector<double>* frame)
{
    if (frame == nullptr || frame->empty()) return;

    spectrum.clear();
    transform.execute(frame, &spectrum);  // a refused frame leaves the spectrum empty

    power_spectrum.clear();
    power_spectrum.reserve(spectrum.size());
    for (const std::complex<double>& bin : spectrum) power_spectrum.push_back(bin.real() * bin.real() + bin.imag() * bin.imag());

    features.emplace_back();
    std::vector<double>& values = features.back();
    values.reserve(feature_count);

    const double bin_spacing = static_cast<double>(sample_rate) / static_cast<double>(frame_length);
    for (std::size_t k = 0; k < feature_count; ++k) {
        const double left = filter_edges[k];
        const double centre = filter_edges[k + 1];
        const double right = filter_edges[k + 2];
        double sum = 0.0;
        for (std::size_t i = 0; i < power_spectrum.size(); ++i) {
            const double f = static_cast<double>(i) * bin_spacing;
            double weight;
            if (f < left || f > right)
                weight = 0.0;
            else if (f < centre)
                weight = (f - left) / (centre - left);
            else
                weight = (right - f) / (right - centre);
            sum = sum + weight * power_spectrum[i];
        }
        values.push_back(sum != 0.0 ? std::log(sum) : 0.0);
    }
}
