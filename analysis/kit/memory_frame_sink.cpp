#include "analysis/kit/memory_frame_sink.h"

#include <algorithm>

bool memory_frame_sink::put(const frame_run& run, std::string&)
{
    // What was taken goes before it can make the buffer grow.
    if (taken != 0 && taken == values.size()) {
        values.clear();
        taken = 0;
    }
    values.insert(values.end(), run.values.begin(),
                  run.values.begin() + static_cast<std::ptrdiff_t>(run.frames * features));
    return true;
}

std::size_t memory_frame_sink::take(double* out, std::size_t most)
{
    const std::size_t count = std::min(most, frames());
    std::copy(rows(), rows() + count * features, out);
    taken += count * features;
    // Half of the buffer taken: the rest moves to its front, so a queue does not grow.
    if (taken > values.size() / 2) {
        values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(taken));
        taken = 0;
    }
    return count;
}

std::vector<double> memory_frame_sink::take_all()
{
    std::vector<double> all;
    if (taken == 0) {
        all.swap(values);
    } else {
        all.assign(values.begin() + static_cast<std::ptrdiff_t>(taken), values.end());
        values.clear();
    }
    taken = 0;
    return all;
}
