// How a batch names its outputs and reports.
#include "analysis/kit/batch_outputs.h"

#include <cstdio>
#include <filesystem>
#include <map>

// The folder part of the input is dropped, so inputs from different folders can claim one output;
// plan is what detects that.
std::string batch_outputs::output_for(const std::string& folder, const std::string& input, e_feature_format format)
{
    const char* ending = format == e_feature_format::npy ? ".npy" : ".csv";
    // stem() removes only the last extension: with folder out and CSV, in/a.b.wav becomes
    // out/a.b.csv.
    return (std::filesystem::path(folder) / std::filesystem::path(input).stem()).string() + ending;
}

// On failure outputs keeps the names planned before the clash, so it is complete only when this
// returns true.
bool batch_outputs::plan(const std::vector<std::string>& inputs, const std::string& folder, e_feature_format format,
                         std::vector<std::string>& outputs, std::string& why)
{
    outputs.clear();
    std::map<std::string, std::string> taken;  // output -> its input
    for (const std::string& input : inputs) {
        const std::string output = output_for(folder, input, format);
        // emplace leaves an existing entry as it is, so on a clash at->second still names the
        // earlier input: a.wav and a.flac both map to a.csv.
        const auto [at, fresh] = taken.emplace(output, input);
        if (!fresh) {
            why = "'" + at->second + "' and '" + input + "' would both write '" + output + "'";
            return false;
        }
        outputs.push_back(output);
    }
    return true;
}

std::string batch_outputs::progress_line(std::size_t finished, std::size_t total, double audio_seconds,
                                         double elapsed_seconds)
{
    char line[160];
    // Zero elapsed time prints 0x instead of dividing by zero.
    std::snprintf(line, sizeof line, "analysed %zu of %zu files, %.1f s of audio, %.0fx real time", finished, total,
                  audio_seconds, elapsed_seconds > 0 ? audio_seconds / elapsed_seconds : 0.0);
    return line;
}

std::string batch_outputs::failures(std::size_t failed, std::size_t total)
{
    return std::to_string(failed) + " of " + std::to_string(total) + " files failed";
}
