// Any audio file or stream to the analysis format: mix, resample, quantise.
#include "tools/features/converted_audio.h"

#include <cmath>

bool converted_audio::open_file(const std::string& path, std::string& why)
{
    return source.open_file(path, why) && start(why);
}

bool converted_audio::open_stream(byte_stream_window::reader read_bytes, std::string& why)
{
    return source.open_stream(std::move(read_bytes), why) && start(why);
}

bool converted_audio::start(std::string& why)
{
    return converter.open(static_cast<double>(source.facts().rate), why);
}

// Scaled to 16 bits, rounded to nearest (halves to even, the default rounding), held in
// range; a value that is no number (a damaged float file) counts as held and gives 0.
void converted_audio::append(const std::vector<double>& values, std::vector<unsigned char>& pcm)
{
    const std::size_t start = pcm.size();
    pcm.resize(start + 2 * values.size());
    unsigned char* out = pcm.data() + start;
    for (const double value : values) {
        double scaled = std::nearbyint(value * 32768.0);
        if (!(scaled >= -32768.0 && scaled <= 32767.0)) {
            ++held;
            scaled = std::isnan(scaled) ? 0.0 : (scaled < 0 ? -32768.0 : 32767.0);
        }
        const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled));
        *out++ = static_cast<unsigned char>(sample & 0xFF);
        *out++ = static_cast<unsigned char>(sample >> 8);
    }
    given += values.size();
}

bool converted_audio::read(std::vector<unsigned char>& pcm, std::string& why)
{
    if (done) return true;
    const long long got = source.read_mono(run_frames, mono, why);
    if (got < 0) return false;
    resampled.clear();
    if (got == 0) {
        if (!converter.finish(resampled, why)) return false;
        done = true;
    } else if (!converter.put(mono.data(), mono.size(), resampled, why)) {
        return false;
    }
    append(resampled, pcm);
    return true;
}
