// Whole-input mean and variance normalisation.
#include "tools/features/file_cmvn.h"

void file_cmvn::add(const double* rows, std::size_t count)
{
    for (std::size_t r = 0; r < count; ++r) moments.add(rows + r * moments.width());
}

void file_cmvn::apply(const double* rows, std::size_t count, double* out) const
{
    const std::size_t width = moments.width();
    for (std::size_t r = 0; r < count; ++r) moments.normalise(rows + r * width, out + r * width);
}

// The output stays untouched: normalising any row needs the moments of rows still to come, so rows
// are counted in and kept.
void file_cmvn::push(const double* rows, std::size_t count, std::vector<double>&)
{
    add(rows, count);
    kept.insert(kept.end(), rows, rows + count * moments.width());
}

// Appends the kept rows behind what out already holds, normalised by the final moments, then gives
// their memory back.
void file_cmvn::finish(std::vector<double>& out)
{
    const std::size_t start = out.size();
    out.resize(start + kept.size());
    apply(kept.data(), kept.size() / moments.width(), out.data() + start);
    kept.clear();
    kept.shrink_to_fit();
}
