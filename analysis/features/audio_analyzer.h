#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "analysis/features/feature_arena.h"
#include "analysis/features/fourier_transformation.h"

// Log mel filter-bank energies of PCM frames: power spectrum, then the natural log of
// the energy in each of feature_count triangular filters spaced evenly on the mel scale
// from 0 Hz to half the sample rate. No window, no pre-emphasis, no cosine transform;
// every constant and rounding step is part of what the caller receives.
class audio_analyzer {
public:
    // A frame's values and the sequence of them, kept in the analyzer's own arena.
    using feature_vector = std::vector<double, feature_arena::allocator<double>>;
    using feature_list = std::vector<feature_vector, feature_arena::allocator<feature_vector>>;

    audio_analyzer(std::uint32_t sample_rate, std::uint32_t frame_size, std::uint32_t feature_count);
    ~audio_analyzer();

    audio_analyzer(const audio_analyzer&) = delete;
    audio_analyzer& operator=(const audio_analyzer&) = delete;

    // Room for this many feature vectors, so that the sequence is sized once, and their
    // values go into the caller's storage of frames x feature count doubles, frame after
    // frame: feature vector i then starts at storage + i x feature count. The storage must
    // outlive the analyzer's reading of them. Throws std::bad_alloc.
    void store_features_in(double* storage, std::size_t frames);
    // Appends one vector of feature_count values; ignores a null or empty frame.
    void process_frame(const std::vector<double>* frame);
    const feature_list& get_features() const { return features; }

    std::uint32_t get_frame_length() const { return frame_length; }
    const std::vector<double>& get_filter_edges() const { return filter_edges; }

private:
    void build_filter_edges();
    void build_edge_pairs();
    double bin_frequency(std::size_t bin) const { return static_cast<double>(bin) * bin_spacing; }

    std::uint32_t sample_rate;
    std::uint32_t feature_count;
    std::vector<double> filter_edges;  // feature_count + 2 frequencies in Hz, ascending
    std::uint32_t frame_length;        // N, samples per frame and transform size
    fourier_transformation transform;
    std::vector<std::complex<double>> spectrum;
    std::vector<double> power_spectrum;
    std::uint32_t frame_size;  // milliseconds
    feature_arena arena;  // declared first of the two, so that it outlives the features
    feature_list features;
    double bin_spacing;                     // Hz between bins: sample rate / N
    // The bins from edge j up to edge j + 1 are the rising side of filter j and the
    // falling side of filter j - 1; every other bin has weight 0 in a filter, and 0 x P
    // adds exactly +0, so none else is visited. One entry per consecutive pair of edges,
    // with what the frame loop needs of it in the order of its vector lanes.
    struct edge_pair {
        alignas(32) double edges[4];  // lo, hi, lo, hi
        double widths[4];             // hi - lo, lo - hi, hi - lo, lo - hi
        double bin_numbers[4];        // first, first, first + 1, first + 1
        std::size_t first;            // first bin at or above lo
        std::size_t count;            // bins from there up to the first at or above hi
    };
    std::vector<edge_pair> edge_pairs;
};
