#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "analysis/kit/features/i_row_transform.h"

class filter_layout;

// The steps an analysis may take past its M log mel values, in this order: the first N
// cepstra of each frame (its orthonormal DCT-II, optionally liftered) in their place, the
// first (and second) order deltas appended to each frame's values, and each column of
// the result normalised to mean 0 and standard deviation 1 over the whole input (a live
// call: over its last frames, running_cmvn). Every column written is normalised, the deltas' too.
struct feature_steps {
    unsigned int mfcc = 0;  // cepstra per frame; 0: the log mel values themselves
    double lifter = 0;      // the cepstral lifter L; 0: none
    unsigned int deltas = 0;  // 0, 1 or 2
    bool cmvn = false;

    // How a sentence names the options: as the tool's command line does (--mfcc 30) or
    // as the Python package's keywords (mfcc=30).
    enum class e_naming { command_line, keywords };

    // Empty when the steps go with `features` mel values, else one sentence naming the
    // option that does not.
    std::string problem(unsigned int features, e_naming naming) const;

    bool any() const { return mfcc != 0 || deltas != 0 || cmvn; }
    // Values of a frame before the deltas (N, or M), and after all the steps.
    std::size_t base_width(unsigned int features) const { return mfcc != 0 ? mfcc : features; }
    std::size_t width(unsigned int features) const { return base_width(features) * (deltas + 1); }
    // The CSV header of the columns: filter_K_CENTREHz or mfcc_N, then each prefixed d_
    // (first-order deltas) and dd_ (second-order), one line.
    std::string csv_header(const filter_layout& layout) const;

    // The cepstra step, or null without --mfcc. Throws std::bad_alloc.
    std::unique_ptr<i_row_transform> make_cepstra(unsigned int features) const;
    // The deltas step, or null without --deltas. Throws std::bad_alloc.
    std::unique_ptr<i_row_transform> make_deltas(unsigned int features) const;
};
