#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "analysis/kit/features/byte_stream_window.h"

struct sf_private_tag;
struct SF_INFO;

// What libsndfile found in an input.
struct sound_facts {
    int rate = 0;
    int channels = 0;
    std::int64_t frames = -1;  // -1 where the input does not say (a pipe, some streams)
    std::string format;        // "WAV (Microsoft)", "FLAC (Free Lossless Audio Codec)", ...
    std::string encoding;      // "Signed 16 bit PCM", "Vorbis", ...
};

// An input libsndfile reads, from a file, from bytes its owner reads at any offset (a file
// it has opened), or from a stream that cannot seek (standard input, a pipe: through
// libsndfile's virtual I/O over a byte_stream_window), each frame mixed to one channel:
// the mean of its channels.
class sound_source {
public:
    // Reads up to `count` bytes from `offset` on into `to`: fewer only at the end; -1 on a failure.
    using positioned_reader = std::function<long long(std::int64_t offset, unsigned char* to, std::size_t count)>;

    sound_source() = default;
    ~sound_source();
    sound_source(const sound_source&) = delete;
    sound_source& operator=(const sound_source&) = delete;

    // False with one sentence in why (what libsndfile said, less its final stop).
    bool open_file(const std::string& path, std::string& why);
    // The stream's bytes come from `read_bytes` as they arrive.
    bool open_stream(byte_stream_window::reader read_bytes, std::string& why);
    // `length` bytes read through `read_at`.
    bool open_positioned(std::int64_t length, positioned_reader read_at, std::string& why);

    const sound_facts& facts() const { return found; }
    // Up to `frames` frames, mixed, into out (resized to what was read); 0 at the end.
    // -1 on a read failure, with why.
    long long read_mono(std::size_t frames, std::vector<double>& out, std::string& why);

private:
    bool opened(const SF_INFO* info, std::string& why);

    // The bytes of open_positioned and where libsndfile is in them.
    struct positioned {
        std::int64_t length = 0;
        std::int64_t position = 0;
        positioned_reader read_at;
        bool failed = false;
    };

    std::unique_ptr<byte_stream_window> stream;  // before the file, which reads from them
    std::unique_ptr<positioned> bytes;
    sf_private_tag* file = nullptr;
    sound_facts found;
    std::vector<double> interleaved;
};
