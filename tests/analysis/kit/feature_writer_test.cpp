#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/kit/feature_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/npy_array.h"
#include "tests/support/temp_dir.h"

namespace {

frame_run run_of(std::vector<double> values, std::size_t frames)
{
    frame_run run;
    run.frames = frames;
    run.values = std::move(values);
    return run;
}

// Rows as the runs come: CSV lines of %.17g values, or a .npy array whose header, when the
// frame count is not known before, is settled once the output is closed.
TEST(feature_writer, writes_runs_as_csv_lines_or_a_npy_array)
{
    temp_dir dir;
    std::string why;
    feature_writer csv;
    ASSERT_TRUE(csv.open(dir.file("x.csv"), e_feature_format::csv, 2, 2, false, why)) << why;
    ASSERT_TRUE(csv.write_header("a,b\n", why));
    frame_run first = run_of({0.1, -2, 1e300, 0}, 2);
    csv.prepare(first);
    ASSERT_TRUE(csv.put(first, why)) << why;
    ASSERT_TRUE(csv.close(why)) << why;
    EXPECT_EQ(read_file_text(dir.file("x.csv")), "a,b\n0.10000000000000001,-2\n1.0000000000000001e+300,0\n");

    feature_writer npy;
    ASSERT_TRUE(npy.open(dir.file("x.npy"), e_feature_format::npy, 2, feature_writer::UNKNOWN_FRAMES, false, why));
    for (int k = 0; k < 3; ++k) {
        frame_run run = run_of({double(k), double(-k)}, 1);
        npy.prepare(run);
        ASSERT_TRUE(npy.put(run, why)) << why;
    }
    ASSERT_TRUE(npy.close(why)) << why;
    const npy_array array = npy_array::read(read_file_bytes(dir.file("x.npy")));
    ASSERT_TRUE(array.ok) << array.problem;
    EXPECT_EQ(array.shape, (std::vector<std::size_t>{3, 2}));
    EXPECT_EQ(array.values, (std::vector<double>{0, -0.0, 1, -1, 2, -2}));

    // Fewer frames than the known count promised: no output at all.
    feature_writer promised;
    ASSERT_TRUE(promised.open(dir.file("y.npy"), e_feature_format::npy, 2, 5, false, why));
    EXPECT_FALSE(promised.close(why));
    EXPECT_EQ(why, "could not write '" + dir.file("y.npy") + "' (0 of 5 frames)");
    EXPECT_FALSE(std::filesystem::exists(dir.file("y.npy")));
}

}  // namespace
