#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/kit/features/i_row_transform.h"

// Mel-frequency cepstra: of each row of M log mel energies, the first N coefficients of
// its orthonormal DCT-II (coefficient 0 first), each then weighted by the cepstral lifter
// 1 + (L / 2) sin(pi n / L) when L > 0. The cosine table is built once, so a row costs
// N x M multiply-adds (and those of the padding to whole blocks).
class cepstra : public i_row_transform {
public:
    // Callers check their numbers with `problem` first; here a count outside 1..mel_count
    // is taken as the nearest one in it (and mel_count 0 as 1). A lifter of 0 or less
    // weighs nothing.
    cepstra(std::size_t mels, std::size_t count, double lifter = 0);

    // Empty when the counts go together, else one sentence saying why not.
    static std::string problem(std::size_t mel_count, std::size_t coefficients);

    std::size_t in_width() const override { return mel_count; }
    std::size_t out_width() const override { return coefficients; }
    void push(const double* rows, std::size_t count, std::vector<double>& out) override;
    void finish(std::vector<double>&) override {}

    // One row: mel_count values in, coefficients values out.
    void apply(const double* mel, double* out) const;

private:
    // Sums worked out together.
    static constexpr std::size_t BLOCK = 8;

    std::size_t mel_count;
    std::size_t coefficients;
    std::size_t padded;  // coefficients rounded up to whole blocks
    bool liftered;
    // mel_count x padded: entry (k, n) is s_n cos(pi n (2k + 1) / 2M), 0 past the last
    // coefficient. Stored by k, so that a row adds into a block of sums at once, each still
    // summed in the order of k.
    std::vector<double> table;
    std::vector<double> weights;
};
