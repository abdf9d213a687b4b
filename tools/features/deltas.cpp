// Kaldi-style delta and acceleration rows, given as soon as their window has come in.
#include "tools/features/deltas.h"

#include <algorithm>

namespace {

// Order i's window from order i - 1's: sum over j of j x the previous window shifted by
// j, divided by the sum of j squared, j from -WINDOW to WINDOW.
std::vector<double> next_window(const std::vector<double>& previous)
{
    const int w = deltas::WINDOW;
    const int previous_offset = static_cast<int>(previous.size() - 1) / 2;
    const int offset = previous_offset + w;
    std::vector<double> current(previous.size() + 2 * w, 0.0);
    double normaliser = 0;
    for (int j = -w; j <= w; ++j) {
        normaliser += j * j;
        for (int k = -previous_offset; k <= previous_offset; ++k)
            current[static_cast<std::size_t>(j + k + offset)] += j * previous[static_cast<std::size_t>(k + previous_offset)];
    }
    for (double& weight : current) weight /= normaliser;
    return current;
}

}  // namespace

std::string deltas::problem(int order)
{
    if (order < 1 || order > 2) return "the order of the deltas is 1 or 2";
    return {};
}

deltas::deltas(std::size_t width_, int order_)
    : width(std::max<std::size_t>(width_, 1)), order(std::clamp(order_, 1, 2)),
      reach(static_cast<std::size_t>(2 * order))
{
    windows.push_back({1.0});
    for (int i = 1; i <= order; ++i) windows.push_back(next_window(windows.back()));
    ring.resize((2 * reach + 1) * width);
}

const double* deltas::row(std::size_t index) const
{
    return &ring[(index % (2 * reach + 1)) * width];
}

// Output row t from the rows around it, each index held within the rows that exist so
// far: at the start the first row, at the end (once finish is called) the last.
void deltas::emit(std::size_t t, std::vector<double>& out) const
{
    const std::size_t start = out.size();
    out.resize(start + out_width(), 0.0);
    const long long last = static_cast<long long>(received) - 1;
    const double* own = row(t);
    std::copy(own, own + width, out.begin() + static_cast<std::ptrdiff_t>(start));
    for (int i = 1; i <= order; ++i) {
        const std::vector<double>& weights = windows[static_cast<std::size_t>(i)];
        const int max_offset = static_cast<int>(weights.size() - 1) / 2;
        double* target = &out[start + static_cast<std::size_t>(i) * width];
        for (int j = -max_offset; j <= max_offset; ++j) {
            const double weight = weights[static_cast<std::size_t>(j + max_offset)];
            if (weight == 0) continue;
            const long long at = std::clamp(static_cast<long long>(t) + j, 0LL, last);
            const double* source = row(static_cast<std::size_t>(at));
            for (std::size_t c = 0; c < width; ++c) target[c] += weight * source[c];
        }
    }
}

void deltas::push(const double* rows, std::size_t count, std::vector<double>& out)
{
    for (std::size_t r = 0; r < count; ++r) {
        std::copy(rows + r * width, rows + (r + 1) * width, ring.begin() + (received % (2 * reach + 1)) * width);
        ++received;
        // Row given + reach has come: the window of row `given` is whole.
        if (received > reach) emit(given++, out);
    }
}

void deltas::finish(std::vector<double>& out)
{
    while (given < received) emit(given++, out);
}
