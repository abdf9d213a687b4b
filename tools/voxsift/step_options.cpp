// The feature steps' options, registered once for every command that takes them.
#include "tools/voxsift/step_options.h"

#include "analysis/kit/option_ranges.h"
#include "tools/voxsift/tool.h"

const char* const HEADER_WITHOUT_CSV = "--header names the columns of CSV output; a .npy array has none";

void add_step_options(CLI::App* cmd, feature_steps& steps, const char* cmvn_text)
{
    cmd->add_option("--mfcc", steps.mfcc,
                    "Cepstra: N coefficients per frame (at most --features) in place of the log mel values, below")
        ->check(whole_number(option_ranges::MFCC));
    cmd->add_option("--lifter", steps.lifter, "Weighs the cepstra by the lifter of L, below (22 is usual)")
        ->check(non_negative_number());
    cmd->add_option("--deltas", steps.deltas,
                    "Appends the first (1) or the first and second (2) order deltas of each frame's values, below")
        ->check(CLI::IsMember({"1", "2"}));
    cmd->add_flag("--cmvn", steps.cmvn, cmvn_text);
}

void add_header_option(CLI::App* cmd, bool& header)
{
    cmd->add_flag("--header", header,
                  "Writes a first CSV line naming the columns, filter_K_CENTREHz, mfcc_N, and d_ and dd_ before "
                  "those of the deltas (off by default, so that numpy.loadtxt reads the output as it is)");
}
