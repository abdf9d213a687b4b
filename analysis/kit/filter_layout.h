#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The mel filters of an analysis as the analyzer itself builds them: M + 2 edges spaced
// evenly on the mel scale from 0 Hz to half the sample rate (the last gap two steps
// wide), filter k from edge k over edge k + 1 to edge k + 2, and the frequency bins of
// the frame's spectrum each one sums (those strictly between its left and right edge: its
// weight is 0 on the edges themselves). What the tool and the Python package tell their
// users about the columns of the output.
class filter_layout {
public:
    struct filter {
        double left_hz = 0, centre_hz = 0, right_hz = 0;
        std::uint64_t first_bin = 0;
        std::uint64_t bin_count = 0;  // 0: the filter sums no bin, and its value is always 0
    };

    // Throws std::bad_alloc.
    filter_layout(unsigned int features, unsigned int frame_ms);

    const std::vector<filter>& filters() const { return all; }
    // The spectrum's bins: half of the frame's samples, bin i at i x bin_hz().
    std::uint64_t bins() const { return bin_total; }
    double bin_hz() const { return spacing; }

    // analyze's CSV header: one name per column, filter_K_CENTREHz, lowest filter first.
    std::string csv_header() const;

    // A sentence when the lowest filters would be narrower than the spacing of the frame's
    // frequency bins (they then catch no bin and give the same value frame after frame); else empty.
    static std::string filter_count_warning(unsigned int features, unsigned int frame_ms);

private:
    std::vector<filter> all;
    std::uint64_t bin_total = 0;
    double spacing = 0;
};
