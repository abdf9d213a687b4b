#pragma once

#include <CLI/CLI.hpp>

#include "analysis/kit/feature_steps.h"

// The options past the log mel values, as analyze and listen both take them: --mfcc,
// --lifter, --deltas and --cmvn (whose text each command gives: the whole input's
// normalisation or the running one), then --header.
void add_step_options(CLI::App* cmd, feature_steps& steps, const char* cmvn_text);
void add_header_option(CLI::App* cmd, bool& header);

// The sentence refusing --header for a .npy output.
extern const char* const HEADER_WITHOUT_CSV;
