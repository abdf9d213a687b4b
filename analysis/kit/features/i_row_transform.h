#pragma once

#include <cstddef>
#include <vector>

// One step between the analysis and the output: it takes the feature rows of an input in
// order, a run at a time, and gives rows of its own width. A step that needs rows after
// a row (a regression window) gives that row once they have come, and the rest at the
// end; the rows it gives are the same bits however the input was cut into runs.
class i_row_transform {
public:
    virtual ~i_row_transform() = default;
    virtual std::size_t in_width() const = 0;
    virtual std::size_t out_width() const = 0;
    // Takes `count` rows of in_width() values, row after row; appends the rows now
    // complete, out_width() values each, to out.
    virtual void push(const double* rows, std::size_t count, std::vector<double>& out) = 0;
    // The input has ended: appends the rows still held back.
    virtual void finish(std::vector<double>& out) = 0;
};
