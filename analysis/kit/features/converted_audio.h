#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/kit/features/rate_converter.h"
#include "analysis/kit/features/sound_source.h"

// Any audio libsndfile reads, as the analysis takes it: the mean of its channels,
// resampled to 8000 Hz by libsoxr at its highest quality (an input at 8000 Hz passes
// untouched), each sample scaled by 32768, rounded to the nearest integer (halves to the
// even one) and held within -32768..32767, as signed 16-bit little-endian bytes. It reads
// in runs, so memory stays the same whatever the input's length.
class converted_audio {
public:
    static constexpr std::size_t DEFAULT_RUN_FRAMES = 4096;

    // `run_frames`: input frames read a run; a live pipe gives its samples that often.
    explicit converted_audio(std::size_t run_frames = DEFAULT_RUN_FRAMES) : run_frames(run_frames ? run_frames : 1) {}

    // False with one sentence in why.
    bool open_file(const std::string& path, std::string& why);
    // Standard input, a pipe: bytes from `read_bytes` as they come, never sought in.
    bool open_stream(byte_stream_window::reader read_bytes, std::string& why);
    // `length` bytes its owner reads at any offset (a file it has opened).
    bool open_positioned(std::int64_t length, sound_source::positioned_reader read_at, std::string& why);

    const sound_facts& facts() const { return source.facts(); }
    // Appends the bytes of the next run to pcm (a run can give none while the filter fills);
    // false with why on a failed read. After the last run ended() is true.
    bool read(std::vector<unsigned char>& pcm, std::string& why);
    bool ended() const { return done; }

    // Samples given so far, and those of them that had to be held within the 16-bit range.
    std::uint64_t samples() const { return given; }
    std::uint64_t clipped() const { return held; }

private:
    bool start(std::string& why);
    void append(const std::vector<double>& values, std::vector<unsigned char>& pcm);

    std::size_t run_frames;
    sound_source source;
    rate_converter converter;
    std::vector<double> mono;
    std::vector<double> resampled;
    bool done = false;
    std::uint64_t given = 0;
    std::uint64_t held = 0;
};
