/*
 * Checks the table printed by the filters command, first against known edges and bins, then
 * against what the analyze command computes. Both tests parse the printed rows into listed_filter
 * values, whose position in the vector is the filter's number. The second test relies on that
 * order: row k of the table is compared with column k of every analysed frame.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/run_command.h"

namespace {

std::string voxsift() { return built_program("voxsift"); }

// One row of the table: edges in Hz, and the bins as printed, either a range with both ends
// included, such as "2-4", or "none".
struct listed_filter {
    double left, centre, right;
    std::string bins;
};

// The rows of `voxsift filters` after its two heading lines.
std::vector<listed_filter> listed(const std::string& out)
{
    std::vector<listed_filter> rows;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        listed_filter f{};
        char bins[32] = "";
        unsigned int k = 0;
        // A line that does not give all five fields is skipped, so a changed layout shows up as a
        // wrong row count in the tests. The width 31 leaves room for the terminating zero in bins.
        if (std::sscanf(line.c_str(), "%u %lf %lf %lf %31s", &k, &f.left, &f.centre, &f.right, bins) == 5) {
            f.bins = bins;
            rows.push_back(f);
        }
    }
    return rows;
}

// The edges of the analysis as its filter bank defines them (to 0.001 Hz), and the bins
// each filter sums: those strictly between its left and right edge.
TEST(voxsift_filters, lists_the_edges_and_bins_of_the_analysis)
{
    struct case_ {
        const char* name;
        const char* options;
        std::vector<double> edges;
        std::vector<std::string> bins;
    };
    // Neighbouring filters share edges, so n filters need n + 2 of them. Bins lie 50 Hz apart at
    // 20 ms and 40 Hz apart at 25 ms: the filter from 0 to 132.3 Hz sums bins 1-2 (50 and 100 Hz),
    // and a right edge of 4000 Hz leaves out bin 80, which lies exactly on it.
    const case_ cases[] = {
        {"20 filters at 20 ms", "",
         {0, 63.289, 132.3, 207.55, 289.604, 379.077, 476.64, 583.023, 699.024, 825.514, 963.44, 1113.836, 1277.829,
          1456.65, 1651.639, 1864.257, 2096.098, 2348.901, 2624.561, 2925.143, 3252.902, 4000},
         {"1-2", "2-4", "3-5", "5-7", "6-9", "8-11", "10-13", "12-16", "14-19", "17-22", "20-25", "23-29", "26-33",
          "30-37", "34-41", "38-46", "42-52", "47-58", "53-65", "59-79"}},
        {"one filter", "--features 1", {0, 620.58, 4000}, {"1-79"}},
        {"two filters at 25 ms", "--features 2 --frame-ms 25", {0, 426.803, 1113.836, 4000}, {"1-27", "11-99"}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const command_result r = run_command(voxsift() + " filters " + c.options);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<listed_filter> rows = listed(r.out);
        ASSERT_EQ(rows.size(), c.bins.size()) << r.out;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(rows[k].left, c.edges[k], 0.0011);
            EXPECT_NEAR(rows[k].centre, c.edges[k + 1], 0.0011);
            EXPECT_NEAR(rows[k].right, c.edges[k + 2], 0.0011);
            EXPECT_EQ(rows[k].bins, c.bins[k]);
        }
    }
}

// A filter listed without bins is 0 in every frame of the analysis, and only such a one.
TEST(voxsift_filters, a_filter_without_bins_is_zero_in_every_frame)
{
    temp_dir dir;
    std::vector<unsigned char> noise(8000 * 2);
    std::uint32_t x = 12345;
    // A fixed seed gives the same second of noise in each run; the top byte is taken because the
    // low bits of such a generator repeat quickly.
    for (unsigned char& b : noise) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 24);
    write_file_bytes(dir.file("noise.raw"), noise);
    const command_result filters = run_command(voxsift() + " filters --features 100");
    const command_result analysed =
        run_command(voxsift() + " analyze --raw '" + dir.file("noise.raw") + "' --features 100");
    ASSERT_EQ(filters.exit_code, 0) << filters.err;
    ASSERT_EQ(analysed.exit_code, 0) << analysed.err;
    const std::vector<listed_filter> rows = listed(filters.out);
    ASSERT_EQ(rows.size(), 100u);
    std::size_t without_bins = 0;
    std::istringstream lines(analysed.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream cells(line);
        std::size_t k = 0;
        for (std::string cell; std::getline(cells, cell, ','); ++k) {
            ASSERT_LT(k, rows.size());
            // Comparing the two conditions checks both directions: no bins means 0, and 0 means no
            // bins.
            EXPECT_EQ(cell == "0", rows[k].bins == "none") << "filter " << k << ": " << cell;
        }
    }
    for (const listed_filter& f : rows) without_bins += f.bins == "none";
    // Without at least one such filter the comparison above would never have tested the "none"
    // case.
    EXPECT_GT(without_bins, 0u);
}

}  // namespace
