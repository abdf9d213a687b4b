// Sliding-window mean and variance normalisation, one row at a time.
#include "analysis/kit/features/running_cmvn.h"

#include "analysis/features/hot_path.h"

#include <algorithm>
#include <cmath>

// The header declares width and window before the vectors, so the sizes here use the values
// already raised to at least 1. That also keeps the remainders by window in push defined.
running_cmvn::running_cmvn(std::size_t width_, std::size_t window_)
    : width(std::max<std::size_t>(width_, 1)), window(std::max<std::size_t>(window_, 1)), ring(width * window, 0.0),
      means(width, 0.0), squares(width, 0.0), same(width, 0)
{
}

void running_cmvn::push(const double* rows, std::size_t count, std::vector<double>& out)
{
    const std::size_t start = out.size();
    out.resize(start + count * width);
    for (std::size_t r = 0; r < count; ++r) {
        const double* row = rows + r * width;
        // Once the ring is full this slot holds the oldest row: with a window of 3, row 3 goes to
        // slot 0, where row 0 stands. take_out must read it before the copy below overwrites it.
        double* slot = &ring[static_cast<std::size_t>(seen % window) * width];
        if (held == window) take_out(slot);
        // Compared before the copy as well, since with a window of 1 the previous row stands in
        // this very slot.
        const double* previous = seen == 0 ? nullptr : &ring[static_cast<std::size_t>((seen - 1) % window) * width];
        // Length of the current run of equal values: 5, 5, 7 gives 1, 2, 1.
        for (std::size_t c = 0; c < width; ++c) same[c] = previous != nullptr && previous[c] == row[c] ? same[c] + 1 : 1;
        std::copy(row, row + width, slot);
        add(slot);
        ++seen;
        // With 600 rows this comes at row 1200, 1800 and so on; at 600 no row has been taken out
        // yet.
        if (held == window && seen % window == 0 && seen > window) recompute();
        normalise(slot, &out[start + r * width]);
    }
}

// Welford's recurrence backwards: the statistics of the window less its oldest row.
VOXSIFT_HOT_PATH void running_cmvn::take_out(const double* row)
{
    --held;
    if (held == 0) {
        std::fill(means.begin(), means.end(), 0.0);
        std::fill(squares.begin(), squares.end(), 0.0);
        return;
    }
    const double share = 1.0 / static_cast<double>(held);
    for (std::size_t c = 0; c < width; ++c) {
        const double before = means[c];
        // Taking 1 out of 1, 2, 6 (mean 3, squares 14) gives mean 3 + 2 / 2 = 4 and squares 14 -
        // (-2)(-3) = 8, which are those of 2 and 6.
        const double after = before - (row[c] - before) * share;
        means[c] = after;
        // Rounding can bring the difference just below 0, and normalise would then take the root
        // of a negative number.
        squares[c] = std::max(0.0, squares[c] - (row[c] - before) * (row[c] - after));
    }
}

VOXSIFT_HOT_PATH void running_cmvn::add(const double* row)
{
    ++held;
    const double share = 1.0 / static_cast<double>(held);
    for (std::size_t c = 0; c < width; ++c) {
        const double before = means[c];
        // Adding 7 to 2, 6 (mean 4, squares 8) gives mean 4 + 3 / 3 = 5 and squares 8 + 3 x 2 =
        // 14.
        const double after = before + (row[c] - before) * share;
        means[c] = after;
        squares[c] += (row[c] - before) * (row[c] - after);
    }
}

// The mean and the squared distances of the window's rows in two passes over them.
void running_cmvn::recompute()
{
    std::fill(means.begin(), means.end(), 0.0);
    std::fill(squares.begin(), squares.end(), 0.0);
    // The ring is full whenever this runs, so slots 0 to held - 1 are the window; their order in
    // time does not matter to the sums.
    for (std::size_t r = 0; r < held; ++r)
        for (std::size_t c = 0; c < width; ++c) means[c] += ring[r * width + c];
    for (double& mean : means) mean /= static_cast<double>(held);
    for (std::size_t r = 0; r < held; ++r)
        for (std::size_t c = 0; c < width; ++c) {
            const double distance = ring[r * width + c] - means[c];
            squares[c] += distance * distance;
        }
}

VOXSIFT_HOT_PATH void running_cmvn::normalise(const double* row, double* out) const
{
    const double count = static_cast<double>(held);
    for (std::size_t c = 0; c < width; ++c) {
        // A column the same all over the window: exactly 0, as its deviation is, which the
        // recurrence would leave as rounding.
        if (same[c] >= held) {
            // The run is counted on past the window, hence the test for at least held: four equal
            // values in a window of 3 give 4 against 3.
            out[c] = 0.0;
            continue;
        }
        const double deviation = std::sqrt(squares[c] / count);
        out[c] = (row[c] - means[c]) / (deviation > 0 ? deviation : 1.0);
    }
}
