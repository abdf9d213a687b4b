// The DCT-II of a row of log mel energies, orthonormal, as a table made once.
#include "analysis/kit/features/cepstra.h"

#include "analysis/features/hot_path.h"

#include <cmath>
#include <cstring>
#include <algorithm>

namespace {

constexpr double PI = 3.14159265358979323846;

}  // namespace

std::string cepstra::problem(std::size_t mel_count, std::size_t coefficients)
{
    if (coefficients == 0) return "at least one cepstral coefficient is needed";
    if (coefficients > mel_count)
        return "there are at most as many cepstral coefficients as mel filters (" + std::to_string(mel_count) + ")";
    return {};
}

cepstra::cepstra(std::size_t mels, std::size_t count, double lifter)
    : mel_count(std::max<std::size_t>(mels, 1)),
      coefficients(std::clamp<std::size_t>(count, 1, std::max<std::size_t>(mels, 1))),
      padded((coefficients + BLOCK - 1) / BLOCK * BLOCK), liftered(lifter > 0)
{
    const double m = static_cast<double>(mel_count);
    table.assign(padded * mel_count, 0.0);
    weights.assign(coefficients, 1.0);
    for (std::size_t n = 0; n < coefficients; ++n) {
        // Orthonormal scaling: sqrt(1/M) for coefficient 0, sqrt(2/M) for the others.
        const double scale = std::sqrt((n == 0 ? 1.0 : 2.0) / m);
        for (std::size_t k = 0; k < mel_count; ++k)
            table[k * padded + n] = scale * std::cos(PI * static_cast<double>(n * (2 * k + 1)) / (2 * m));
        if (liftered) weights[n] = 1 + lifter / 2 * std::sin(PI * static_cast<double>(n) / lifter);
    }
}

// Eight sums at a time, in two groups of four lanes, each summed over k in order: the same
// roundings as one sum after another, without a trip through memory for every term.
VOXSIFT_HOT_PATH void cepstra::apply(const double* mel, double* out) const
{
    typedef double lanes __attribute__((vector_size(4 * sizeof(double))));
    static_assert(BLOCK == 8, "two groups of four lanes");
    for (std::size_t first = 0; first < coefficients; first += BLOCK) {
        lanes low = {0, 0, 0, 0}, high = {0, 0, 0, 0};
        const double* column = &table[first];
        for (std::size_t k = 0; k < mel_count; ++k, column += padded) {
            const lanes value = {mel[k], mel[k], mel[k], mel[k]};
            lanes a, b;
            std::memcpy(&a, column, sizeof a);
            std::memcpy(&b, column + 4, sizeof b);
            low += a * value;
            high += b * value;
        }
        double sum[BLOCK];
        std::memcpy(sum, &low, sizeof low);
        std::memcpy(sum + 4, &high, sizeof high);
        const std::size_t take = std::min(BLOCK, coefficients - first);
        for (std::size_t j = 0; j < take; ++j) out[first + j] = liftered ? sum[j] * weights[first + j] : sum[j];
    }
}

void cepstra::push(const double* rows, std::size_t count, std::vector<double>& out)
{
    const std::size_t start = out.size();
    out.resize(start + count * coefficients);
    for (std::size_t r = 0; r < count; ++r) apply(rows + r * mel_count, &out[start + r * coefficients]);
}
