#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class output_file;

// A WAV file written as a call's audio arrives, so that a process killed outright leaves a
// file that reads: the samples go on at its end, and `settle` hands them to the system and
// then sets the header's sizes to what is there, in that order, so the header never
// declares more than the file holds. Complete, the file is byte for byte what
// save_memory_to_wav writes for the same samples. The output must be one that can be
// rewritten (a file, not standard output); it stays the caller's, who commits it.
class growing_wav {
public:
    // Writes the header, with no samples yet; false with a sentence in why.
    bool start(output_file& out, std::string& why);
    // Appends samples in the analysis format (an even count); false with why once a write failed.
    bool append(const unsigned char* pcm, std::size_t size, std::string& why);
    // Flushes the samples written, then the header's sizes for them; false with why.
    bool settle(std::string& why);

    std::uint64_t samples_bytes() const { return written; }

private:
    output_file* out = nullptr;
    std::uint64_t written = 0;
};
