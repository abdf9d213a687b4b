#include "analysis/kit/filter_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/exports/voxsift.h"

namespace {

double mel_to_hz(double mel) { return (std::pow(10.0, mel / 2595) - 1) * 700; }

}  // namespace

filter_layout::filter_layout(unsigned int features, unsigned int frame_ms)
{
    const double rate = VOXSIFT_SAMPLE_RATE;
    // The library's own order of operations, so that the edges are its edges to the bit.
    const double low = 2595 * std::log10(1.0);
    const double high = 2595 * std::log10(rate * 0.5 / 700 + 1);
    const double step = (high - low) / (features + 2);
    std::vector<double> edges(features + 2);
    edges[0] = low;
    for (unsigned int j = 1; j <= features; ++j) edges[j] = edges[j - 1] + step;
    edges[features + 1] = high;
    for (double& edge : edges) edge = mel_to_hz(edge);

    const auto samples = static_cast<std::uint64_t>(rate * 0.001 * frame_ms);
    bin_total = samples / 2;
    spacing = rate / static_cast<double>(samples);
    const auto at = [&](std::uint64_t bin) { return static_cast<double>(bin) * spacing; };
    for (unsigned int k = 0; k < features; ++k) {
        filter f;
        f.left_hz = edges[k];
        f.centre_hz = edges[k + 1];
        f.right_hz = edges[k + 2];
        // The first bin above the left edge and the last below the right one, found from an
        // estimate and checked with the library's own product.
        std::uint64_t first = static_cast<std::uint64_t>(f.left_hz / spacing);
        while (first > 0 && at(first - 1) > f.left_hz) --first;
        while (at(first) <= f.left_hz) ++first;
        std::uint64_t end = std::max(first, static_cast<std::uint64_t>(f.right_hz / spacing) + 1);
        while (end > first && at(end - 1) >= f.right_hz) --end;
        while (at(end) < f.right_hz) ++end;
        if (end > bin_total) end = bin_total;
        f.first_bin = first;
        f.bin_count = end > first ? end - first : 0;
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
