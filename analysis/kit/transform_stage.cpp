// The feature steps between a pipeline's analysis and its sink.
#include "analysis/kit/transform_stage.h"

#include <algorithm>

#include "analysis/kit/features/file_cmvn.h"
#include "analysis/kit/features/running_cmvn.h"

namespace {

// Rows read back from the kept ones at a time, at most: under a megabyte.
constexpr std::size_t READ_BACK_VALUES = 1 << 16;

}  // namespace

// At most one normalisation is made: running alone, or whole together with kept. With neither, the
// rows pass on as the earlier steps left them.
transform_stage::transform_stage(const feature_steps& steps, unsigned int features, i_frame_sink& next,
                                 e_normalisation normalisation, std::size_t kept_in_memory)
    : features(features), next(next), cepstra(steps.make_cepstra(features)), deltas(steps.make_deltas(features)),
      out_width(steps.width(features)), ordered(steps.deltas != 0 || steps.cmvn)
{
    if (steps.cmvn && normalisation == e_normalisation::running) running = std::make_unique<running_cmvn>(out_width);
    if (steps.cmvn && normalisation == e_normalisation::whole_input) {
        whole = std::make_unique<file_cmvn>(out_width);
        kept = std::make_unique<row_store>(out_width, kept_in_memory);
    }
}

// Defined here because the header only declares file_cmvn, and unique_ptr needs the complete type
// to delete it.
transform_stage::~transform_stage() = default;

void transform_stage::prepare(frame_run& run)
{
    if (cepstra) {
        // Runs are prepared on several threads at once: each its own rows.
        std::vector<double> made;
        cepstra->push(run.values.data(), run.frames, made);
        // From here on a row of the run has the cepstra's width, which put counts on for in_width.
        run.values.swap(made);
    }
    if (!ordered) next.prepare(run);
}

bool transform_stage::put(const frame_run& run, std::string& why)
{
    if (!ordered) return next.put(run, why);
    const std::size_t in_width = cepstra ? cepstra->out_width() : features;
    if (deltas) {
        rows.clear();
        deltas->push(run.values.data(), run.frames, rows);
    } else {
        // Copied because the run is const, while pass may swap away the rows it is given.
        rows.assign(run.values.begin(), run.values.begin() + static_cast<std::ptrdiff_t>(run.frames * in_width));
    }
    return pass(rows, why);
}

bool transform_stage::pass(std::vector<double>& values, std::string& why)
{
    const std::size_t count = values.size() / out_width;
    // The deltas hold rows back until later ones arrive, so a run may make none yet.
    if (count == 0) return true;
    if (kept) {
        whole->add(values.data(), count);
        return kept->add(values.data(), count, why);
    }
    if (running) {
        passed.values.clear();
        running->push(values.data(), count, passed.values);
    } else {
        // The caller's vector is left with old contents: put and finish clear or assign it before
        // using it again.
        passed.values.swap(values);
    }
    return hand_on(count, why);
}

bool transform_stage::hand_on(std::size_t count, std::string& why)
{
    // Frames are numbered by what was handed on, not by the input run: if a first run of 100
    // frames makes 98 rows, the next one handed on starts at 98.
    passed.first_frame = handed;
    passed.frames = count;
    next.prepare(passed);
    if (!next.put(passed, why)) return false;
    handed += count;
    return true;
}

bool transform_stage::finish(std::string& why)
{
    // The last delta rows must go through pass first, so that they are in the statistics and among
    // the kept rows before normalising starts.
    if (deltas) {
        rows.clear();
        deltas->finish(rows);
        if (!pass(rows, why)) return false;
    }
    return !kept || normalise_kept(why);
}

// Every row is in: each goes on less its column's mean, divided by the column's deviation.
bool transform_stage::normalise_kept(std::string& why)
{
    // At a width of 20 this is 65536 / 20 = 3276 rows a time; a row wider than the bound is still
    // read whole.
    const std::size_t most = std::max<std::size_t>(1, READ_BACK_VALUES / out_width);
    for (;;) {
        const long long got = kept->read(rows, most, why);
        if (got < 0) return false;
        if (got == 0) return true;
        passed.values.resize(rows.size());
        whole->apply(rows.data(), static_cast<std::size_t>(got), passed.values.data());
        if (!hand_on(static_cast<std::size_t>(got), why)) return false;
    }
}
