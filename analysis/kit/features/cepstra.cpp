// The DCT-II of a row of log mel energies, orthonormal, as a table made once.
#include "analysis/kit/features/cepstra.h"

#include <cmath>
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
      liftered(lifter > 0)
{
    const double m = static_cast<double>(mel_count);
    table.resize(coefficients * mel_count);
    weights.assign(coefficients, 1.0);
    for (std::size_t n = 0; n < coefficients; ++n) {
        // Orthonormal scaling: sqrt(1/M) for coefficient 0, sqrt(2/M) for the others.
        const double scale = std::sqrt((n == 0 ? 1.0 : 2.0) / m);
        for (std::size_t k = 0; k < mel_count; ++k)
            table[k * coefficients + n] = scale * std::cos(PI * static_cast<double>(n * (2 * k + 1)) / (2 * m));
        if (liftered) weights[n] = 1 + lifter / 2 * std::sin(PI * static_cast<double>(n) / lifter);
    }
}

void cepstra::apply(const double* mel, double* out_row) const
{
    double* __restrict out = out_row;
    const std::size_t count = coefficients;
    for (std::size_t n = 0; n < count; ++n) out[n] = 0;
    for (std::size_t k = 0; k < mel_count; ++k) {
        const double* __restrict column = &table[k * count];
        const double value = mel[k];
        for (std::size_t n = 0; n < count; ++n) out[n] += column[n] * value;
    }
    if (liftered)
        for (std::size_t n = 0; n < count; ++n) out[n] *= weights[n];
}

void cepstra::push(const double* rows, std::size_t count, std::vector<double>& out)
{
    const std::size_t start = out.size();
    out.resize(start + count * coefficients);
    for (std::size_t r = 0; r < count; ++r) apply(rows + r * mel_count, &out[start + r * coefficients]);
}
