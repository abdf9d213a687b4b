/*
 * Checks two answers that feature_steps gives about a choice of processing steps: whether the
 * options go together, and which columns the result has. Each case is a row of a table, built with
 * steps_of and run in a loop under its own trace name. The column names of the plain filters are
 * taken from filter_layout, so these tests do not fix their wording.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "analysis/kit/feature_steps.h"
#include "analysis/kit/filter_layout.h"

namespace {

feature_steps steps_of(unsigned mfcc, double lifter, unsigned deltas, bool cmvn)
{
    feature_steps s;
    s.mfcc = mfcc;
    s.lifter = lifter;
    s.deltas = deltas;
    s.cmvn = cmvn;
    return s;
}

// The sentence names the option as the tool or the Python package takes it.
TEST(feature_steps, says_which_option_does_not_go_with_the_others)
{
    struct case_ {
        const char* name;
        feature_steps steps;
        const char* command_line;
        const char* keywords;
    };
    // An empty sentence means that the options go together. The number of filters is 20 in every
    // case, so 20 cepstra are the most allowed and 21 the first refused. A lifter that is not a
    // number needs its own case, because NaN compares false with everything and would slip past a
    // plain test for less than 0.
    const case_ cases[] = {
        {"all of them", steps_of(20, 22, 2, true), "", ""},
        {"none", steps_of(0, 0, 0, false), "", ""},
        {"more cepstra than filters", steps_of(21, 0, 0, false),
         "--mfcc 21: there are at most as many cepstral coefficients as mel filters (--features 20)",
         "mfcc=21: there are at most as many cepstral coefficients as mel filters (features 20)"},
        {"a lifter without cepstra", steps_of(0, 22, 0, false), "--lifter 22 weighs cepstra: give --mfcc N too",
         "lifter=22 weighs cepstra: give mfcc=N too"},
        {"a negative lifter", steps_of(13, -1, 0, false), "--lifter -1: the lifter is a number, 0 or more (0: none)",
         "lifter=-1: the lifter is a number, 0 or more (0: none)"},
        {"a lifter that is no number", steps_of(13, std::numeric_limits<double>::quiet_NaN(), 0, false),
         "--lifter nan: the lifter is a number, 0 or more (0: none)",
         "lifter=nan: the lifter is a number, 0 or more (0: none)"},
        {"third-order deltas", steps_of(0, 0, 3, false), "--deltas 3: the order of the deltas is 1 or 2",
         "deltas=3: the order of the deltas is 1 or 2"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // The same steps are asked twice, as only the spelling of the options differs between the
        // two namings.
        EXPECT_EQ(c.steps.problem(20, feature_steps::e_naming::command_line), c.command_line);
        EXPECT_EQ(c.steps.problem(20, feature_steps::e_naming::keywords), c.keywords);
    }
}

TEST(feature_steps, names_the_columns_of_a_csv_header)
{
    const filter_layout layout(3, 20);
    struct case_ {
        const char* name;
        feature_steps steps;
        std::size_t width;
        std::string header;
    };
    // Drops the line's closing newline, so that further columns can be appended before it.
    const std::string filters = layout.csv_header().substr(0, layout.csv_header().size() - 1);
    // Starts with one empty name, and each comma opens the next, so three columns need two commas.
    // The names are needed singly to build the expected delta columns.
    std::vector<std::string> names(1);
    for (const char ch : filters) {
        if (ch == ',') names.emplace_back();
        else names.back() += ch;
    }
    ASSERT_EQ(names.size(), 3u);
    // Each order of deltas adds a full set of columns: 2 cepstra with both orders make 2 * 3 = 6,
    // and 3 filters with the first order make 3 * 2 = 6. The sets follow one another whole and are
    // not interleaved.
    const case_ cases[] = {
        {"the log mel values", steps_of(0, 0, 0, false), 3, filters + "\n"},
        {"normalised, the same columns", steps_of(0, 0, 0, true), 3, filters + "\n"},
        {"cepstra", steps_of(2, 0, 0, false), 2, "mfcc_0,mfcc_1\n"},
        {"cepstra and both deltas", steps_of(2, 22, 2, true), 6,
         "mfcc_0,mfcc_1,d_mfcc_0,d_mfcc_1,dd_mfcc_0,dd_mfcc_1\n"},
        {"log mel values and their deltas", steps_of(0, 0, 1, false), 6,
         filters + ",d_" + names[0] + ",d_" + names[1] + ",d_" + names[2] + "\n"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.name);
        // The width is asked for 3 filters, the number the layout was built with, so it must equal
        // the count of names in the header.
        EXPECT_EQ(c.steps.width(3), c.width);
        EXPECT_EQ(c.steps.csv_header(layout), c.header);
    }
}

}  // namespace
