#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/kit/features/i_row_transform.h"

// Mean and variance normalisation for a live input, where no row waits: row t is taken
// less the mean of the last rows up to it (itself included, at most `window` of them:
// rows max(0, t - window + 1) .. t) and divided by their population standard deviation,
// by 1 where that is 0, so that a column that does not change over the window becomes 0
// (the first row always does). Kaldi's sliding normalisation without centring or
// look-ahead. The statistics follow the window row by row (Welford's recurrence, the
// leaving row taken out) and are worked out afresh from the window's rows once per
// `window` rows, so that rounding never builds up over a long call.
class running_cmvn : public i_row_transform {
public:
    // 600 rows: 12 s of 20 ms frames, and 6 s of 10 ms ones.
    static constexpr std::size_t WINDOW = 600;

    // A window of 0 is taken as 1; a width of 0 as 1.
    explicit running_cmvn(std::size_t width, std::size_t window = WINDOW);

    std::size_t in_width() const override { return width; }
    std::size_t out_width() const override { return width; }
    void push(const double* rows, std::size_t count, std::vector<double>& out) override;
    void finish(std::vector<double>&) override {}

private:
    void take_out(const double* row);
    void add(const double* row);
    void recompute();
    void normalise(const double* row, double* out) const;

    const std::size_t width;
    const std::size_t window;
    std::vector<double> ring;       // the window's rows, row t at t % window
    std::vector<double> means;
    std::vector<double> squares;    // sum of squared distances from the mean
    std::vector<std::uint64_t> same;  // rows up to the last one with that column's value
    std::size_t held = 0;           // rows in the window
    std::uint64_t seen = 0;         // rows taken so far
};
