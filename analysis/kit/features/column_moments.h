#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The mean and the population variance of each column of the rows seen so far, updated
// row by row with Welford's recurrence (no sum of squares that loses the small spread of
// large values).
class column_moments {
public:
    explicit column_moments(std::size_t width) : means(width, 0.0), squares(width, 0.0) {}

    void add(const double* row);
    std::uint64_t count() const { return rows; }
    std::size_t width() const { return means.size(); }
    double mean(std::size_t column) const { return means[column]; }
    // The population variance (divided by the count); 0 before any row.
    double variance(std::size_t column) const;
    // (x - mean) / deviation for each column, the deviation taken as 1 where it is 0 (a
    // column that never changes becomes 0, as it does after the mean is taken off).
    void normalise(const double* row, double* out) const;
    // 1 / deviation of each column (1 where the deviation is 0), for rows normalised
    // against the same statistics as (x - mean) x scale.
    void scales(std::vector<double>& out) const;

private:
    std::uint64_t rows = 0;
    std::vector<double> means;
    std::vector<double> squares;  // sum of squared distances from the mean
};
