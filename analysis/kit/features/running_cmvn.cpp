// Cumulative mean and variance normalisation, one row at a time.
#include "analysis/kit/features/running_cmvn.h"

void running_cmvn::push(const double* rows, std::size_t count, std::vector<double>& out)
{
    const std::size_t width = moments.width();
    const std::size_t start = out.size();
    out.resize(start + count * width);
    for (std::size_t r = 0; r < count; ++r) {
        moments.add(rows + r * width);
        moments.normalise(rows + r * width, &out[start + r * width]);
    }
}
