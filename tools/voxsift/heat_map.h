#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The features of a whole input: `frames` rows of `features` values.
struct feature_table {
    std::size_t frames = 0;
    unsigned int features = 0;
    std::vector<double> values;  // row after row
};

// Draws a feature table as a PNG heat map: time along x, feature 0 at the bottom,
// viridis colours, a colour bar with the value range, axis ticks and a title.
// start_seconds is the time of the first frame; path "-" is standard output.
bool write_heat_map_png(const feature_table& table, double seconds_per_frame, double start_seconds,
                        const std::string& title, const std::string& path, std::string& why);
