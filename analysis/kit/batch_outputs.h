#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/kit/feature_writer.h"

// The outputs of several inputs analysed into one folder, as analyze -o DIR names them, and
// what a batch says of its progress and its end: the tool and the Python package say the same.
class batch_outputs {
public:
    // DIR/NAME.csv or DIR/NAME.npy, NAME the input's file name without its extension.
    static std::string output_for(const std::string& folder, const std::string& input, e_feature_format format);
    // Every input's output, in order; false with the sentence naming the first two inputs
    // that would write the same output.
    static bool plan(const std::vector<std::string>& inputs, const std::string& folder, e_feature_format format,
                     std::vector<std::string>& outputs, std::string& why);

    // "analysed 3 of 50 files, 12.0 s of audio, 120x real time".
    static std::string progress_line(std::size_t finished, std::size_t total, double audio_seconds,
                                     double elapsed_seconds);
    // "2 of 50 files failed".
    static std::string failures(std::size_t failed, std::size_t total);
};
