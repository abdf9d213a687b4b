#pragma once

#include <cstddef>
#include <vector>

#include "analysis/kit/features/column_moments.h"
#include "analysis/kit/features/i_row_transform.h"

// Mean and variance normalisation over a whole input: each column less its mean over all
// rows, divided by its population standard deviation (by 1 where that is 0). No row can go
// out before the last has come. As a step it keeps every row until finish (8 bytes a
// value); a caller that can read its input twice uses `add` on a first pass and `apply` on
// a second instead, and keeps nothing.
class file_cmvn : public i_row_transform {
public:
    explicit file_cmvn(std::size_t width) : moments(width) {}

    std::size_t in_width() const override { return moments.width(); }
    std::size_t out_width() const override { return moments.width(); }
    void push(const double* rows, std::size_t count, std::vector<double>& out) override;
    void finish(std::vector<double>& out) override;

    // The two passes: every row to add, then every row to apply.
    void add(const double* rows, std::size_t count);
    void apply(const double* rows, std::size_t count, double* out) const;
    const column_moments& statistics() const { return moments; }

private:
    column_moments moments;
    std::vector<double> kept;
};
