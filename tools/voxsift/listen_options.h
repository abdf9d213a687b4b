#pragma once

#include <cstdint>
#include <string>

#include "analysis/kit/feature_steps.h"
#include "analysis/kit/feature_writer.h"

class socket_address;

// What listen was asked for.
struct listen_options {
    std::string address;
    std::uint32_t seconds = 0;
    unsigned int features = 20;
    unsigned int frame_ms = 20;
    std::string output = "-";
    std::string format;  // empty: from the output's name, else csv
    std::string wav;
    feature_steps steps;  // the normalisation is the running one
    bool header = false;

    e_feature_format format_of(const std::string& name) const
    {
        if (format == "npy") return e_feature_format::npy;
        if (format == "csv") return e_feature_format::csv;
        return feature_writer::format_for_name(name);
    }
    // Values per line, after the steps.
    unsigned int width() const { return static_cast<unsigned int>(steps.width(features)); }
};

// Writes the header line to a CSV output opened for `o` when it asks for one; false with why.
bool write_listen_header(const listen_options& o, feature_writer& writer, std::string& why);

// listen ADDR:FIRST-LAST: a call per port, its features and audio to files of a folder
// named after the port. The exit status.
int run_listen_range(const listen_options& o, const socket_address& first, std::uint32_t count);
