/*
 * Tests the step that appends regression deltas to each row: its window weights, its values
 * against numpy, and its streaming behaviour. Rows go in through push, come out late by the step's
 * delay, and finish releases the ones still held. The output for a whole input in one push is the
 * baseline that every other way of cutting it must match.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "analysis/kit/features/deltas.h"
#include "tests/analysis/kit/features/reference_rows.h"

namespace {

// Kaldi's add-deltas windows, as its documentation gives them.
TEST(deltas, use_the_regression_windows_of_add_deltas)
{
    deltas step(1, 2);
    // Each weight is k / (4 + 1 + 0 + 1 + 4) for k from -2 to 2, so the last is 2 / 10 = 0.2.
    const std::vector<double> first = {-0.2, -0.1, 0, 0.1, 0.2};
    // The first window convolved with itself: the middle weight is 2 x (-0.2 x 0.2) + 2 x (-0.1 x
    // 0.1) = -0.1.
    const std::vector<double> second = {0.04, 0.04, 0.01, -0.04, -0.1, -0.04, 0.01, 0.04, 0.04};
    ASSERT_EQ(step.window(1).size(), first.size());
    ASSERT_EQ(step.window(2).size(), second.size());
    // Doubles near 0.2 lie about 2.8e-17 apart, so this tolerance accepts no neighbour of that
    // weight.
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_NEAR(step.window(1)[i], first[i], 1e-17);
    for (std::size_t i = 0; i < second.size(); ++i) EXPECT_NEAR(step.window(2)[i], second[i], 1e-17);
}

// The rows, their deltas and second deltas equal numpy's computation of the definition
// (edge rows repeated), to 1e-12, down to inputs shorter than the window.
TEST(deltas, equal_the_regression_over_the_rows)
{
    struct case_ {
        const char* name;
        std::size_t rows, width;
        int order;
    };
    const case_ cases[] = {
        {"order 1, 50 rows", 50, 13, 1},
        {"order 2, 50 rows", 50, 13, 2},
        {"order 2, one row", 1, 13, 2},
        {"order 1, two rows", 2, 20, 1},
        {"order 2, three rows", 3, 20, 2},
        {"order 2, nine rows", 9, 4, 2},
        {"order 1, one column", 7, 1, 1},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> rows = log_mel_rows(c.rows, c.width, 5);
        deltas step(c.width, c.order);
        const std::vector<double> got = in_runs(step, rows, {c.rows});
        // Each output row holds the input row and one block per order: 50 rows of 13 at order 2
        // make 50 x 39 = 1950 values.
        ASSERT_EQ(got.size(), c.rows * c.width * static_cast<std::size_t>(c.order + 1));
        std::vector<double> want;
        std::string why;
        if (!numpy_reference(rows, c.width, "deltas " + std::to_string(c.order), want, why)) GTEST_SKIP() << why;
        expect_near_rows(got, want, 1e-12);
    }
}

// Row t goes out as soon as row t + 2 x order is in, and the bits are those of the whole
// input at once however it is cut.
TEST(deltas, give_each_row_once_its_window_is_in)
{
    for (int order : {1, 2}) {
        SCOPED_TRACE(order);
        const std::size_t width = 6, count = 40;
        const std::vector<double> rows = log_mel_rows(count, width, 9);
        deltas whole(width, order);
        const std::vector<double> at_once = in_runs(whole, rows, {count});

        deltas live(width, order);
        EXPECT_EQ(live.delay(), static_cast<std::size_t>(2 * order));
        std::vector<double> out;
        for (std::size_t r = 0; r < count; ++r) {
            live.push(&rows[r * width], 1, out);
            // At order 2 the delay is 4: nothing is out after r = 3, one row after r = 4. The
            // comparison comes first because the unsigned subtraction would wrap.
            const std::size_t ready = r + 1 > live.delay() ? r + 1 - live.delay() : 0;
            ASSERT_EQ(out.size(), ready * live.out_width()) << "after row " << r;
        }
        live.finish(out);
        ASSERT_EQ(out.size(), at_once.size());
        // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal.
        EXPECT_EQ(std::memcmp(out.data(), at_once.data(), out.size() * sizeof(double)), 0);

        // The sizes repeat in turn and the last run is cut to fit: 3, 1, 7 over 40 rows ends with
        // a run of 3.
        for (const std::vector<std::size_t>& sizes : {std::vector<std::size_t>{3, 1, 7}, {2}, {5, 11}}) {
            deltas cut(width, order);
            const std::vector<double> pieces = in_runs(cut, rows, sizes);
            ASSERT_EQ(pieces.size(), at_once.size());
            EXPECT_EQ(std::memcmp(pieces.data(), at_once.data(), pieces.size() * sizeof(double)), 0);
        }
    }
}

TEST(deltas, take_orders_one_and_two)
{
    EXPECT_EQ(deltas::problem(1), "");
    EXPECT_EQ(deltas::problem(2), "");
    EXPECT_EQ(deltas::problem(0), "the order of the deltas is 1 or 2");
    EXPECT_EQ(deltas::problem(3), "the order of the deltas is 1 or 2");
    std::vector<double> out;
    deltas none(3, 2);
    none.finish(out);
    EXPECT_TRUE(out.empty());  // no row in, none out
}

}  // namespace
