#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Audio and features as the commands of the voxsift host get them. Every function
// that can fail returns false and leaves one sentence in `why`.

// What the header of a WAV file says, and how many sample bytes the file really holds.
struct wav_facts {
    unsigned int tag = 0, channels = 0, bits = 0, rate = 0;
    std::uint32_t declared = 0;  // the data chunk's length field
    std::uint64_t held = 0;      // sample bytes present, at most the declared length
    bool damaged() const { return held < declared; }
};
// False when the file cannot be opened or holds no readable RIFF WAVE header.
bool read_wav_facts(const std::string& name, wav_facts& facts);

// The check command's verdict: one line, and its exit status (check_wav_file's code,
// or 6 for an accepted file whose data chunk declares more than the file holds).
struct wav_verdict {
    std::string line;
    int status = 1;
};
wav_verdict judge_wav_file(const std::string& name);

// The samples of a WAV file in the analysis format, through check_wav_file and
// load_wav_file_to_mem. A refused file gets the check command's explanation. A file
// cut short is read as far as it goes, with a sentence for the user in `warning`.
bool load_wav_samples(const std::string& name, std::vector<unsigned char>& pcm, std::string& warning,
                      std::string& why);

// A sentence when the lowest filters would be narrower than the spacing of the frame's
// frequency bins (they then catch no bin and give the same value frame after frame); else empty.
std::string filter_count_warning(unsigned int features, unsigned int frame_ms);

// analyze_mem_to_mem over the whole buffer: `frames` rows of `features` values.
struct feature_table {
    std::size_t frames = 0;
    unsigned int features = 0;
    std::vector<double> values;  // row after row
};

// `source` names the input in messages. threads 0 picks a count of its own.
bool compute_features(const std::vector<unsigned char>& pcm, const std::string& source, unsigned int features,
                      unsigned int frame_ms, unsigned int threads, feature_table& table, std::string& why);
