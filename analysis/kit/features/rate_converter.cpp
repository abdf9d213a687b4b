// Resampling to the analysis rate with libsoxr.
#include "analysis/kit/features/rate_converter.h"

#include <soxr.h>

#include <cmath>

rate_converter::~rate_converter()
{
    if (resampler) soxr_delete(resampler);
}

bool rate_converter::open(double input_rate, std::string& why)
{
    // Written as a negation so that a NaN rate is refused too, as every comparison with NaN is
    // false.
    if (!(input_rate > 0)) {
        why = "a sample rate above 0 Hz is needed";
        return false;
    }
    ratio = TARGET_RATE / input_rate;
    // The resampler stays null here, which put and finish take as the sign to pass samples
    // through.
    if (input_rate == TARGET_RATE) return true;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    resampler = soxr_create(input_rate, TARGET_RATE, 1, &error, &io, &quality, &runtime);
    if (!resampler || error) {
        why = std::string("could not resample to 8000 Hz: ") + (error ? error : "no resampler");
        return false;
    }
    return true;
}

// Feeds the samples (or, with none, the end of the input) and collects the output until
// libsoxr has taken them all and has nothing more to give.
bool rate_converter::drain(const double* samples, std::size_t count, std::vector<double>& out, std::string& why)
{
    // Room for the expected output and some spare: 1600 samples from 16000 Hz give 800 + 1024 =
    // 1824. At the end of the input count is 0, and the held samples come out in pieces of at most
    // 1024.
    const std::size_t room = static_cast<std::size_t>(std::ceil(static_cast<double>(count) * ratio)) + 1024;
    std::size_t taken = 0;
    for (;;) {
        const std::size_t start = out.size();
        out.resize(start + room);
        std::size_t used = 0, made = 0;
        const soxr_error_t error = samples ? soxr_process(resampler, samples + taken, count - taken, &used,
                                                          out.data() + start, room, &made)
                                           : soxr_process(resampler, nullptr, 0, nullptr, out.data() + start, room, &made);
        // Cut back to what was made before the error is looked at, so out never ends in padding
        // zeros.
        out.resize(start + made);
        if (error) {
            why = std::string("could not resample to 8000 Hz: ") + error;
            return false;
        }
        taken += used;
        // A full buffer may mean that more output is waiting, so the loop goes round again even
        // when every sample is taken.
        if (taken == count && made < room) return true;
        // Neither input taken nor output made: another round would be the same, and the loop would
        // not end.
        if (used == 0 && made == 0) {
            why = "could not resample to 8000 Hz: the resampler took no sample";
            return false;
        }
    }
}

bool rate_converter::put(const double* samples, std::size_t count, std::vector<double>& out, std::string& why)
{
    if (!resampler) {
        out.insert(out.end(), samples, samples + count);
        return true;
    }
    // An empty put must not reach drain: its pointer may be null, which drain passes on as the end
    // of the input.
    return count == 0 || drain(samples, count, out, why);
}

bool rate_converter::finish(std::vector<double>& out, std::string& why)
{
    return !resampler || drain(nullptr, 0, out, why);
}
