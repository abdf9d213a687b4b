#include <gtest/gtest.h>

#include <vector>

#include "analysis/features/audio_analyzer.h"
#include "analysis/kit/filter_layout.h"

namespace {

// The edges are the analyzer's to the bit, and a filter sums the bins strictly between its
// outer edges, none when more filters than bins leave it narrower than their spacing.
TEST(filter_layout, is_the_analyzers_own_bank)
{
    struct case_ {
        const char* name;
        unsigned features, frame_ms;
        std::size_t filter;
        std::uint64_t first_bin, bin_count;
    };
    const case_ cases[] = {
        {"the lowest filter at the defaults", 20, 20, 0, 1, 2},
        {"the highest filter at the defaults", 20, 20, 19, 59, 21},
        {"one filter over the whole band", 1, 20, 0, 1, 79},
        {"a filter narrower than a bin", 100, 10, 0, 0, 0},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const filter_layout layout(c.features, c.frame_ms);
        audio_analyzer analyzer(8000, c.frame_ms, c.features);
        const std::vector<double>& edges = analyzer.get_filter_edges();
        ASSERT_EQ(layout.filters().size(), c.features);
        for (std::size_t k = 0; k < c.features; ++k) {
            EXPECT_EQ(layout.filters()[k].left_hz, edges[k]);
            EXPECT_EQ(layout.filters()[k].centre_hz, edges[k + 1]);
            EXPECT_EQ(layout.filters()[k].right_hz, edges[k + 2]);
        }
        EXPECT_EQ(layout.filters()[c.filter].first_bin, c.first_bin);
        EXPECT_EQ(layout.filters()[c.filter].bin_count, c.bin_count);
        EXPECT_EQ(layout.bins(), 4u * c.frame_ms);
        EXPECT_EQ(layout.bin_hz(), 1000.0 / c.frame_ms);
    }
    EXPECT_EQ(filter_layout(2, 20).csv_header(), "filter_0_427Hz,filter_1_1114Hz\n");
    EXPECT_EQ(filter_layout::filter_count_warning(80, 20), "");
    EXPECT_EQ(filter_layout::filter_count_warning(81, 20),
              "81 filters are more than the 80 frequency bins of a 20 ms frame can separate; many values will be "
              "the same or 0");
}

}  // namespace
