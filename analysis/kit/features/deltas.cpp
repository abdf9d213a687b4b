// Kaldi-style delta and acceleration rows, given as soon as their window has come in.
#include "analysis/kit/features/deltas.h"

#include "analysis/features/hot_path.h"

#include <algorithm>
#include <cstring>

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

typedef double lanes __attribute__((vector_size(4 * sizeof(double))));

// Columns c .. c + 4 x GROUPS - 1 of the window's weighted sum over the rows at row[j],
// j from -reach to reach, each column summed over j in order; the groups' sums are
// independent, so they go side by side in registers.
template <int GROUPS>
VOXSIFT_HOT_PATH inline void window_sums(const double* const* row, const std::vector<double>& weights, int reach,
                                         std::size_t c, double* out)
{
    lanes total[GROUPS];
    for (int g = 0; g < GROUPS; ++g) total[g] = lanes{0, 0, 0, 0};
    for (int j = -reach; j <= reach; ++j) {
        const double weight = weights[static_cast<std::size_t>(j + reach)];
        if (weight == 0) continue;
        const lanes w = {weight, weight, weight, weight};
        for (int g = 0; g < GROUPS; ++g) {
            lanes values;
            std::memcpy(&values, row[j] + c + 4 * g, sizeof values);
            total[g] += w * values;
        }
    }
    std::memcpy(out + c, total, sizeof total);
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

// Output row t from the rows around it, each index held within the rows that exist so
// far: at the start the first row, at the end (once finish is called) the last. The ring's
// slot of row t + j is found from row t's, without a division per weight. Four columns'
// sums go at a time (sixteen where there are), each over the window's rows in order, in registers.
VOXSIFT_HOT_PATH void deltas::emit(std::size_t t, std::vector<double>& out) const
{
    const std::size_t start = out.size();
    out.resize(start + out_width());
    const long long last = static_cast<long long>(received) - 1;
    const long long slots = static_cast<long long>(2 * reach + 1);
    const long long slot_of_t = static_cast<long long>(t % static_cast<std::size_t>(slots));
    const int around = static_cast<int>(reach);
    const double* row_at[2 * 2 * WINDOW + 1];  // row t + j at j + reach
    for (int j = -around; j <= around; ++j) {
        const long long at = std::clamp(static_cast<long long>(t) + j, 0LL, last);
        long long slot = slot_of_t + (at - static_cast<long long>(t));
        if (slot < 0) slot += slots;
        if (slot >= slots) slot -= slots;
        row_at[j + around] = &ring[static_cast<std::size_t>(slot) * width];
    }
    std::copy(row_at[around], row_at[around] + width, out.begin() + static_cast<std::ptrdiff_t>(start));
    for (int i = 1; i <= order; ++i) {
        const std::vector<double>& weights = windows[static_cast<std::size_t>(i)];
        const int max_offset = static_cast<int>(weights.size() - 1) / 2;
        double* sum = &out[start + static_cast<std::size_t>(i) * width];
        std::size_t c = 0;
        for (; c + 16 <= width; c += 16) window_sums<4>(row_at + around, weights, max_offset, c, sum);
        for (; c + 4 <= width; c += 4) window_sums<1>(row_at + around, weights, max_offset, c, sum);
        for (; c < width; ++c) {
            double total = 0;
            for (int j = -max_offset; j <= max_offset; ++j) {
                const double weight = weights[static_cast<std::size_t>(j + max_offset)];
                if (weight != 0) total += weight * row_at[j + around][c];
            }
            sum[c] = total;
        }
    }
}

void deltas::push(const double* rows, std::size_t count, std::vector<double>& out)
{
    for (std::size_t r = 0; r < count; ++r) {
        std::copy(rows + r * width, rows + (r + 1) * width, ring.begin() + static_cast<std::ptrdiff_t>(next_slot * width));
        next_slot = next_slot + 1 == 2 * reach + 1 ? 0 : next_slot + 1;
        ++received;
        // Row given + reach has come: the window of row `given` is whole.
        if (received > reach) emit(given++, out);
    }
}

void deltas::finish(std::vector<double>& out)
{
    while (given < received) emit(given++, out);
}
