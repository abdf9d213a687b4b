// Running column statistics for the mean and variance normalisation.
#include "analysis/kit/features/column_moments.h"

#include "analysis/features/hot_path.h"

#include <cmath>

// Needs a row of width() values that overlaps neither the means nor the squares, as __restrict
// promises the compiler.
VOXSIFT_HOT_PATH void column_moments::add(const double* row_values)
{
    const double* __restrict row = row_values;
    ++rows;
    const double share = 1.0 / static_cast<double>(rows);
    const std::size_t width = means.size();
    double* __restrict mean = means.data();
    double* __restrict square = squares.data();
    for (std::size_t c = 0; c < width; ++c) {
        const double before = mean[c];
        const double after = before + (row[c] - before) * share;
        mean[c] = after;
        // One distance is from the old mean, the other from the new; their product is what the row
        // adds to the sum of squares. Rows 2 then 4: the mean goes 2 to 3, the sum grows by 2 x 1
        // = 2, the variance is 2 / 2 = 1.
        square[c] += (row[c] - before) * (row[c] - after);
    }
}

double column_moments::variance(std::size_t column) const
{
    return rows == 0 ? 0.0 : squares[column] / static_cast<double>(rows);
}

VOXSIFT_HOT_PATH void column_moments::normalise(const double* row, double* out_row) const
{
    const double count = rows == 0 ? 1.0 : static_cast<double>(rows);
    const double* __restrict mean = means.data();
    const double* __restrict square = squares.data();
    // So out_row may not be row itself: no normalising in place.
    double* __restrict out = out_row;
    // Before any row the means and squares are 0, so values pass unchanged.
    for (std::size_t c = 0; c < means.size(); ++c) {
        const double deviation = std::sqrt(square[c] / count);
        out[c] = (row[c] - mean[c]) / (deviation > 0 ? deviation : 1.0);
    }
}

// Replaces what out held; the scales go stale with the next add.
void column_moments::scales(std::vector<double>& out) const
{
    out.resize(means.size());
    for (std::size_t c = 0; c < means.size(); ++c) {
        const double deviation = std::sqrt(variance(c));
        out[c] = 1.0 / (deviation > 0 ? deviation : 1.0);
    }
}
