#pragma once

#include <cstddef>
#include <vector>

#include "analysis/kit/features/column_moments.h"
#include "analysis/kit/features/i_row_transform.h"

// Mean and variance normalisation for a live input, where no row waits: row t is taken
// less the mean of rows 0..t (itself included) and divided by their population standard
// deviation (by 1 where that is 0, so the first row always becomes all 0). Once a call
// has run a while it approaches the whole-input form; nothing is held back.
class running_cmvn : public i_row_transform {
public:
    explicit running_cmvn(std::size_t width) : moments(width) {}

    std::size_t in_width() const override { return moments.width(); }
    std::size_t out_width() const override { return moments.width(); }
    void push(const double* rows, std::size_t count, std::vector<double>& out) override;
    void finish(std::vector<double>&) override {}

private:
    column_moments moments;
};
