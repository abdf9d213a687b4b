#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Audio and features as the commands of the voxsift host get them. Every function
// that can fail returns false and leaves one sentence in `why`.

// Whole file, or standard input for "-".
bool read_raw_file(const std::string& name, std::vector<unsigned char>& data, std::string& why);

// The samples of a WAV file in the analysis format, through check_wav_file and
// load_wav_file_to_mem; a refused file gets the check command's explanation.
bool load_wav_samples(const std::string& name, std::vector<unsigned char>& pcm, std::string& why);

// The one-line verdict of the check command for a check_wav_file result.
std::string describe_wav_check(const std::string& name, int code);

// analyze_mem_to_mem over the whole buffer: `frames` rows of `features` values.
struct feature_table {
    std::size_t frames = 0;
    unsigned int features = 0;
    std::vector<double> values;  // row after row
};
bool compute_features(const std::vector<unsigned char>& pcm, unsigned int features, unsigned int frame_ms,
                      feature_table& table, std::string& why);
