#pragma once

// Audio files of a sine for the reader's tests, written by libsndfile itself, and what a
// sine of known frequency and level looks like after the conversion.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

constexpr double TEST_PI = 3.14159265358979323846;

// One second of a 440 Hz sine, channel c at level 0.5 - 0.2 c (so the mean of two is 0.4).
inline bool write_sine_file(const std::string& path, int format, int rate, int channels, double seconds = 1.0)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<double> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                (0.5 - 0.2 * c) * std::sin(2 * TEST_PI * 440.0 * static_cast<double>(f) / rate);
    const bool written = sf_writef_double(file, samples.data(), static_cast<sf_count_t>(frames)) ==
                         static_cast<sf_count_t>(frames);
    return sf_close(file) == 0 && written;
}

// The level of each channel's sine mixed to one.
inline double mixed_level(int channels)
{
    double sum = 0;
    for (int c = 0; c < channels; ++c) sum += 0.5 - 0.2 * c;
    return sum / channels;
}

inline std::vector<double> samples_of(const std::vector<unsigned char>& pcm)
{
    std::vector<double> out(pcm.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
    return out;
}

// The least-squares fit of a sine of `hz` at 8000 Hz to samples [from, to): its amplitude,
// and the root mean square of what is left, both in 16-bit units.
struct sine_fit {
    double amplitude = 0;
    double residual = 0;
};

inline sine_fit fit_sine(const std::vector<double>& samples, double hz, std::size_t from, std::size_t to)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (std::size_t n = from; n < to; ++n) {
        const double s = std::sin(2 * TEST_PI * hz * static_cast<double>(n) / 8000);
        const double c = std::cos(2 * TEST_PI * hz * static_cast<double>(n) / 8000);
        ss += s * s, sc += s * c, cc += c * c, ys += samples[n] * s, yc += samples[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double rest = 0;
    for (std::size_t n = from; n < to; ++n) {
        const double s = std::sin(2 * TEST_PI * hz * static_cast<double>(n) / 8000);
        const double c = std::cos(2 * TEST_PI * hz * static_cast<double>(n) / 8000);
        const double e = samples[n] - a * s - b * c;
        rest += e * e;
    }
    return {std::hypot(a, b), std::sqrt(rest / static_cast<double>(to - from))};
}
