/*
 * Passes runs of frames on to the next sink and keeps the level of the last frame of each
 * non-empty run that sink accepted.
 */
#include "tools/voxsift/level_meter.h"

#include <cstdint>

#include "analysis/exports/voxsift.h"

level_meter::level_meter(i_frame_sink& next, unsigned int frame_ms) : next(next), frame_bytes(voxsift_frame_bytes(frame_ms))
{
}

bool level_meter::put(const frame_run& run, std::string& why)
{
    if (!next.put(run, why)) return false;
    if (run.frames != 0) level = level_of(run.samples + (run.frames - 1) * frame_bytes, frame_bytes);
    return true;
}

double level_meter::level_of(const unsigned char* pcm, std::size_t bytes)
{
    double sum = 0;
    const std::size_t samples = bytes / VOXSIFT_BYTES_PER_SAMPLE;
    for (std::size_t i = 0; i < samples; ++i) {
        const auto sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
        sum += static_cast<double>(sample) * sample;
    }
    // Mean square against full scale, in decibels: samples all at 16384 give 10 * log10(0.25),
    // about -6.02. Silence has no finite logarithm.
    return samples == 0 || sum == 0 ? -INFINITY : 10 * std::log10(sum / samples / (32768.0 * 32768.0));
}
