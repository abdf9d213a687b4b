// Running column statistics for the mean and variance normalisation.
#include "tools/features/column_moments.h"

#include <cmath>

// Welford's update, with no rows kept: after the values 2 and 4 the mean is 3 and squares holds 0
// + 2 x 1 = 2, so variance gives 2 / 2 = 1.
void column_moments::add(const double* row)
{
    ++rows;
    const double n = static_cast<double>(rows);
    for (std::size_t c = 0; c < means.size(); ++c) {
        const double before = means[c];
        means[c] += (row[c] - before) / n;
        squares[c] += (row[c] - before) * (row[c] - means[c]);
    }
}

double column_moments::variance(std::size_t column) const
{
    return rows == 0 ? 0.0 : squares[column] / static_cast<double>(rows);
}

void column_moments::normalise(const double* row, double* out) const
{
    for (std::size_t c = 0; c < means.size(); ++c) {
        // A deviation of 0 is replaced by 1, which avoids dividing by zero.
        const double deviation = std::sqrt(variance(c));
        out[c] = (row[c] - means[c]) / (deviation > 0 ? deviation : 1.0);
    }
}
