#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/kit/features/i_row_transform.h"

// Regression deltas over two rows each side, as Kaldi's add-deltas computes them: order 1
// appends the first-order window (-2 -1 0 1 2) / 10 applied to the rows, order 2 also
// the second-order one, that window convolved with itself ((4 4 1 -4 -10 -4 1 4 4) / 100),
// the first and last rows standing in for the rows beyond the ends. Each output row is
// the row itself, then its deltas, then its second deltas.
//
// It streams: row t goes out once row t + 2 x order has come (or the input has ended), so
// it holds back at most 2 x order rows and keeps 4 x order + 1 rows; the rows are the same
// bits however the input is cut into runs.
class deltas : public i_row_transform {
public:
    static constexpr int WINDOW = 2;

    // Callers check their numbers with `problem` first; here an order outside 1..2 is
    // taken as the nearest one in it, and a width of 0 as 1.
    deltas(std::size_t width, int order);
    static std::string problem(int order);

    std::size_t in_width() const override { return width; }
    std::size_t out_width() const override { return width * static_cast<std::size_t>(order + 1); }
    void push(const double* rows, std::size_t count, std::vector<double>& out) override;
    void finish(std::vector<double>& out) override;

    // Rows a row waits for: 2 x order.
    std::size_t delay() const { return reach; }
    // Order i's window, 2 x i x WINDOW + 1 weights, the weight of row t + j at j + i x WINDOW.
    const std::vector<double>& window(int i) const { return windows[static_cast<std::size_t>(i)]; }

private:
    void emit(std::size_t t, std::vector<double>& out) const;

    std::size_t width;
    int order;
    std::size_t reach;                         // 2 x order
    std::vector<std::vector<double>> windows;  // order 0 (the row itself) to order
    std::vector<double> ring;                  // the last 2 x reach + 1 rows
    std::size_t received = 0;                  // rows taken so far
    std::size_t next_slot = 0;                 // where the next row goes in the ring
    std::size_t given = 0;                     // rows given so far
};
