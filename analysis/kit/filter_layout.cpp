/*
 * Describes the analyzer's mel filters for people who read its output. The constructor takes edges
 * and bins from the analyzer itself, so the description follows the filters in use; csv_header
 * then names the columns from the stored centres. The static warning needs no layout and works
 * from the frame size alone.
 */
#include "analysis/kit/filter_layout.h"

#include <cstdio>

#include "analysis/exports/voxsift.h"
#include "analysis/features/audio_analyzer.h"

filter_layout::filter_layout(unsigned int features, unsigned int frame_ms)
{
    std::vector<double> edges;
    std::vector<audio_analyzer::filter_bins> bins;
    audio_analyzer::describe_filters(VOXSIFT_SAMPLE_RATE, frame_ms, features, edges, bins);
    // The spectrum as the analyzer sees it: N = 8 x MS samples, N / 2 bins rate / N apart.
    const std::uint64_t samples = static_cast<std::uint64_t>(VOXSIFT_SAMPLE_RATE / 1000) * frame_ms;
    // A 20 ms frame has 160 samples, so 80 bins 50 Hz apart.
    bin_total = samples / 2;
    spacing = static_cast<double>(VOXSIFT_SAMPLE_RATE) / static_cast<double>(samples);
    for (unsigned int k = 0; k < features; ++k) {
        filter f;
        // Neighbours share edges: the centre of one filter is the left edge of the next.
        f.left_hz = edges[k];
        f.centre_hz = edges[k + 1];
        f.right_hz = edges[k + 2];
        // An empty filter reports bin 0 whatever the analyzer left there, so read bin_count first.
        f.first_bin = bins[k].count == 0 ? 0 : bins[k].first;
        f.bin_count = bins[k].count;
        all.push_back(f);
    }
}

std::string filter_layout::csv_header() const
{
    std::string line;
    for (std::size_t k = 0; k < all.size(); ++k) {
        char name[48];
        std::snprintf(name, sizeof name, "%sfilter_%zu_%.0fHz", k == 0 ? "" : ",", k, all[k].centre_hz);
        line += name;
    }
    return line + "\n";
}

std::string filter_layout::filter_count_warning(unsigned int features, unsigned int frame_ms)
{
    // Half of the frame's samples.
    const unsigned long long bins = voxsift_frame_bytes(frame_ms) / VOXSIFT_BYTES_PER_SAMPLE / 2;
    // At 20 ms there are 80 bins: 80 filters pass and 81 get the sentence.
    if (features <= bins) return "";
    return std::to_string(features) + " filters are more than the " + std::to_string(bins) + " frequency bins of a " +
           std::to_string(frame_ms) + " ms frame can separate; many values will be the same or 0";
}
