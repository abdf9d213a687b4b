// Whole-input mean and variance normalisation.
#include "analysis/kit/features/file_cmvn.h"

#include "analysis/features/hot_path.h"

void file_cmvn::add(const double* rows, std::size_t count)
{
    for (std::size_t r = 0; r < count; ++r) moments.add(rows + r * moments.width());
}

// The statistics are fixed by now: each column's scale is worked out once a call.
VOXSIFT_HOT_PATH void file_cmvn::apply(const double* rows, std::size_t count, double* out) const
{
    const std::size_t width = moments.width();
    std::vector<double> means(width), scale;
    for (std::size_t c = 0; c < width; ++c) means[c] = moments.mean(c);
    moments.scales(scale);
    for (std::size_t r = 0; r < count; ++r) {
        // __restrict promises the compiler that out does not overlap rows, so a caller may not
        // normalise a buffer in place.
        const double* __restrict in = rows + r * width;
        double* __restrict to = out + r * width;
        for (std::size_t c = 0; c < width; ++c) to[c] = (in[c] - means[c]) * scale[c];
    }
}

void file_cmvn::push(const double* rows, std::size_t count, std::vector<double>&)
{
    // The moments and kept must take the same rows, since finish scales the one by the other.
    add(rows, count);
    kept.insert(kept.end(), rows, rows + count * moments.width());
}

void file_cmvn::finish(std::vector<double>& out)
{
    // The new rows go after whatever out already holds; its data pointer is taken only after the
    // resize, which may move the buffer.
    const std::size_t start = out.size();
    out.resize(start + kept.size());
    apply(kept.data(), kept.size() / moments.width(), out.data() + start);
    // The rows' memory is given back here, while the moments stay, so statistics() still answers
    // after the end.
    kept.clear();
    kept.shrink_to_fit();
}
