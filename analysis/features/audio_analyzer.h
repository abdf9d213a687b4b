#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "analysis/features/fourier_transformation.h"

// Log mel filter-bank energies of PCM frames: power spectrum, then the natural log of
// the energy in each of feature_count triangular filters spaced evenly on the mel scale
// from 0 Hz to half the sample rate. No window, no pre-emphasis, no cosine transform;
// every constant and rounding step is part of what the caller receives.
//
// Built once per configuration, as a filter bank: the edges, each filter's bins and each
// bin's weights are worked out by the constructor, and compute_frame writes one frame's
// values straight into the caller's row. process_frame and get_features are the same
// analysis seen as a growing sequence of per-frame vectors.
class audio_analyzer {
public:
    using feature_vector = std::vector<double>;
    using feature_list = std::vector<feature_vector>;

    // frame_size in milliseconds. Throws std::bad_alloc.
    audio_analyzer(std::uint32_t sample_rate, std::uint32_t frame_size, std::uint32_t feature_count);
    ~audio_analyzer();

    audio_analyzer(const audio_analyzer&) = delete;
    audio_analyzer& operator=(const audio_analyzer&) = delete;

    // The features of the frame of get_frame_length() signed 16-bit little-endian samples
    // at samples, written to row[0] .. row[feature_count - 1]: the values process_frame
    // appends for the same samples as doubles. Keeps nothing of the frame.
    void compute_frame(const unsigned char* samples, double* row);

    // Appends one vector of feature_count values; ignores a null or empty frame.
    void process_frame(const std::vector<double>* frame);
    const feature_list& get_features() const { return features; }

    std::uint32_t get_frame_length() const { return frame_length; }
    const std::vector<double>& get_filter_edges() const { return filter_edges; }

    // The bins of the frame's spectrum that a filter sums with a weight above 0: the
    // `count` bins from `first` on (count 0: the filter catches no bin and gives 0).
    struct filter_bins {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };
    // The filter bank these settings give, built by the code that builds every analyzer's
    // own but without planning a transform: the feature_count + 2 edges in Hz, and each
    // filter's bins. Throws std::bad_alloc.
    static void describe_filters(std::uint32_t sample_rate, std::uint32_t frame_size, std::uint32_t feature_count,
                                 std::vector<double>& edges, std::vector<filter_bins>& bins);

private:
    struct without_transform {};
    // The filter edges alone; the public constructor then plans the transform and, with a
    // plan, works out the weights.
    audio_analyzer(std::uint32_t sample_rate, std::uint32_t frame_size, std::uint32_t feature_count, without_transform);
    filter_bins bins_of(std::uint32_t filter) const;

    void build_filter_edges();
    void build_filter_weights();
    void filter_power(const double* power, double* row) const;

    std::uint32_t sample_rate;
    std::uint32_t feature_count;
    std::vector<double> filter_edges;  // feature_count + 2 frequencies in Hz, ascending
    std::uint32_t frame_length;        // N, samples per frame and transform size
    fourier_transformation transform;
    std::vector<std::complex<double>> spectrum;
    std::vector<double> power_spectrum;
    std::uint32_t frame_size;  // milliseconds
    feature_list features;

    // The bins from edge j up to edge j + 1 (pair j) are the rising side of filter j and
    // the falling side of filter j - 1; every other bin weighs 0 in a filter, and 0 x P
    // adds exactly +0, so none else is visited. One span for each pair that holds a bin,
    // in ascending order: a filter whose two pairs hold none gives 0 and costs nothing.
    struct pair_span {
        std::uint32_t pair;
        std::uint32_t first;  // first bin at or above edge `pair`
        std::uint32_t count;  // bins from there that lie below edge `pair` + 1
        bool continues;       // the span before is pair - 1's
    };
    std::vector<pair_span> spans;
    bool some_filter_without_bins = false;  // whose values a frame must set to 0 itself
    // Two per bin, in bin order: its weight in the filter that rises over its pair, then
    // in the one that falls over it (0 for a bin in no pair).
    std::vector<double> weights;
};
