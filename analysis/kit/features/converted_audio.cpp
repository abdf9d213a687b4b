// Any audio file or stream to the analysis format: mix, resample, quantise.
#include "analysis/kit/features/converted_audio.h"

bool converted_audio::open_file(const std::string& path, std::string& why)
{
    return source.open_file(path, why) && start(why);
}

bool converted_audio::open_stream(byte_stream_window::reader read_bytes, std::string& why)
{
    return source.open_stream(std::move(read_bytes), why) && start(why);
}

bool converted_audio::open_positioned(std::int64_t length, sound_source::positioned_reader read_at, std::string& why)
{
    return source.open_positioned(length, std::move(read_at), why) && start(why);
}

bool converted_audio::start(std::string& why)
{
    return converter.open(static_cast<double>(source.facts().rate), why);
}

// Scaled to 16 bits, rounded to nearest (halves to even: adding and taking away 1.5 x 2^52
// leaves the integer the default rounding picks, without a call into the C library), then
// held in range; a value that is no number (a damaged float file) counts as held, as 0.
void converted_audio::append(const std::vector<double>& values, std::vector<unsigned char>& pcm)
{
    constexpr double ROUNDER = 6755399441055744.0;
    const std::size_t start = pcm.size(), count = values.size();
    pcm.resize(start + 2 * count);
    unsigned char* __restrict out = pcm.data() + start;
    const double* __restrict in = values.data();
    std::uint64_t outside = 0;
    // Without branches, so that it runs as vector code.
    for (std::size_t i = 0; i < count; ++i) {
        const double rounded = in[i] * 32768.0 + ROUNDER - ROUNDER;
        double kept = rounded < -32768.0 ? -32768.0 : (rounded > 32767.0 ? 32767.0 : rounded);
        kept = kept == kept ? kept : 0.0;  // not a number: 0
        outside += kept != rounded;
        const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(kept));
        out[2 * i] = static_cast<unsigned char>(sample & 0xFF);
        out[2 * i + 1] = static_cast<unsigned char>(sample >> 8);
    }
    held += outside;
    given += count;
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
