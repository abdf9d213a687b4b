// The options past the log mel values: their checks, their columns and their steps.
#include "analysis/kit/feature_steps.h"

#include <cmath>
#include <cstdio>

#include "analysis/kit/features/cepstra.h"
#include "analysis/kit/features/deltas.h"
#include "analysis/kit/filter_layout.h"

namespace {

std::string named(const char* option, const std::string& value, feature_steps::e_naming naming)
{
    return naming == feature_steps::e_naming::command_line ? std::string("--") + option + " " + value
                                                           : std::string(option) + "=" + value;
}

// %g keeps the number short in messages: 22 rather than the 22.000000 of std::to_string.
std::string number_text(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

// The checks run in order and the first that fails gives the sentence, so one problem is reported
// at a time.
std::string feature_steps::problem(unsigned int features, e_naming naming) const
{
    if (mfcc > features) {
        const char* count = naming == e_naming::command_line ? "--features" : "features";
        return named("mfcc", std::to_string(mfcc), naming) + ": there are at most as many cepstral coefficients as "
               "mel filters (" + count + " " + std::to_string(features) + ")";
    }
    // Negating the comparison also refuses NaN, for which every ordered comparison is false;
    // isfinite then refuses infinity.
    if (!(lifter >= 0) || !std::isfinite(lifter))
        return named("lifter", number_text(lifter), naming) + ": the lifter is a number, 0 or more (0: none)";
    if (lifter > 0 && mfcc == 0)
        return named("lifter", number_text(lifter), naming) + " weighs cepstra: give " +
               named("mfcc", "N", naming) + " too";
    if (deltas > 2) return named("deltas", std::to_string(deltas), naming) + ": the order of the deltas is 1 or 2";
    return {};
}

// The base names are built once, without a line end, and repeated with a prefix for each delta
// order. With mfcc 2 and deltas 1 the line is mfcc_0,mfcc_1,d_mfcc_0,d_mfcc_1.
std::string feature_steps::csv_header(const filter_layout& layout) const
{
    std::string names;
    if (mfcc != 0) {
        for (unsigned int n = 0; n < mfcc; ++n) names += (n == 0 ? "mfcc_" : ",mfcc_") + std::to_string(n);
    } else {
        names = layout.csv_header();
        names.pop_back();  // its line feed
    }
    std::string line = names;
    const char* const prefixes[] = {"d_", "dd_"};
    // The bound of 2 keeps the index inside prefixes even if problem was not consulted first.
    for (unsigned int order = 1; order <= deltas && order <= 2; ++order) {
        // Each name of the base columns, prefixed.
        line += ',';
        line += prefixes[order - 1];
        for (const char c : names) {
            line += c;
            // A comma starts the next name, so the prefix goes right after it.
            if (c == ',') line += prefixes[order - 1];
        }
    }
    return line + "\n";
}

std::unique_ptr<i_row_transform> feature_steps::make_cepstra(unsigned int features) const
{
    if (mfcc == 0) return nullptr;
    return std::make_unique<cepstra>(features, mfcc, lifter);
}

std::unique_ptr<i_row_transform> feature_steps::make_deltas(unsigned int features) const
{
    if (deltas == 0) return nullptr;
    // The deltas follow the cepstra, so their input is base_width wide: 13 values, not 80, for 80
    // filters with mfcc 13. The leading :: picks the class over the member of the same name.
    return std::make_unique<::deltas>(base_width(features), static_cast<int>(deltas));
}
