#pragma once

#include <string>
#include <vector>

// What a WAV file holds, read chunk by chunk apart from our own WAV reader, so tests can
// judge the files we write. `ok` is false when the RIFF structure does not hold together
// (sizes past the end, no format chunk before the data, no data) and `problem` says why.
struct wav_parts {
    bool ok = false;
    std::string problem;
    unsigned tag = 0;
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned byte_rate = 0;
    unsigned block_align = 0;
    unsigned bits = 0;
    std::vector<unsigned char> data;

    static wav_parts read(const std::vector<unsigned char>& file);
};
