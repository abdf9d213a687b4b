#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "analysis/kit/audio_input.h"
#include "analysis/kit/feature_steps.h"
#include "analysis/kit/feature_writer.h"
#include "analysis/kit/file_frame_source.h"
#include "analysis/kit/i_frame_sink.h"
#include "analysis/kit/i_run_analysis.h"

// What one analysis of an input takes, as analyze's options give it.
struct analysis_settings {
    unsigned int features = 20;
    unsigned int frame_ms = 20;
    feature_steps steps;
    bool raw = false;      // headerless samples in the analysis format
    bool convert = false;  // any audio libsndfile reads
    bool header = false;   // a CSV's first line names the columns
    e_feature_format format = e_feature_format::csv;
    unsigned int jobs = 0;  // threads for the input's runs; 0: frame_pipeline's default
};

// One input analysed to its end and handed to a sink, run by run, through the feature
// steps: the path of voxsift analyze for a single input and for each file of a batch, and
// of a binding that writes what the tool writes. The runs are analysed by the given
// analysis (the library's export for the tool, the kit's own analyzer for a binding: the
// same values with the same plans). A damaged input is still analysed, with a sentence in
// warning(). Functions that can fail return false with one sentence in why.
class input_analysis {
public:
    input_analysis(const analysis_settings& settings, run_analysis_maker make,
                   file_frame_source::interruption_check stop = nullptr);

    // Opens the input ("-": standard input) as the settings say.
    bool open(const std::string& input, std::string& why);
    // Frames the input gives, where that is known before they are read; else
    // feature_writer::UNKNOWN_FRAMES.
    std::uint64_t frames_expected() const;
    // Values a frame gives after the steps.
    std::size_t width() const { return settings.steps.width(settings.features); }

    // Once open: every frame, through the steps, into the sink.
    bool run(i_frame_sink& sink, std::string& why);
    // Once open: the whole input written to `output` as analyze writes it. Nothing is left
    // of the output on a failure.
    bool write(const std::string& output, std::string& why);

    // Seconds of audio read, and the sentence of a damaged input (else empty), after run.
    double seconds() const;
    std::string warning() const { return in.warning(); }
    // How messages name the input.
    const std::string& shown() const { return in.shown(); }

private:
    const analysis_settings settings;
    const run_analysis_maker make;
    const file_frame_source::interruption_check stop;
    audio_input in;
    std::unique_ptr<i_frame_source> frames;
};

// One input into one output, as voxsift analyze INPUT -o OUTPUT: false with one sentence
// in why (memory that ran out too); seconds and warning as input_analysis gives them.
bool analyse_to_output(const analysis_settings& settings, run_analysis_maker make,
                       file_frame_source::interruption_check stop, const std::string& input,
                       const std::string& output, double& seconds, std::string& warning, std::string& why);
