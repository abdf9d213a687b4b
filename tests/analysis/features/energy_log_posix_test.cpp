// The table's logarithm against the C library's, glibc's, which the Linux analysis keeps.
#include "analysis/features/energy_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Filter energies span from FFTW's rounding leftovers in a bin whose exact power is 0
// (far above 2^-100 for any frame of 16-bit samples) to a full-scale frame of the longest
// length, (2^29 samples x 2^15)^2 = 2^88: every binade between, each with random mantissas.
std::vector<double> frame_energies(std::size_t count)
{
    std::mt19937_64 gen(5);
    std::uniform_real_distribution<double> binade(-100.0, 90.0);
    std::vector<double> values(count);
    for (double& x : values) {
        x = std::exp2(binade(gen));
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        bits ^= gen() & ((1ull << 52) - 1);
        std::memcpy(&x, &bits, sizeof x);
    }
    return values;
}

TEST(energy_log, equals_glibc_log_for_all_but_a_hundredth_of_a_percent_of_frame_energies)
{
    const std::vector<double> energies = frame_energies(10000000);
    std::vector<double> logs = energies;
    table_log_energies(logs.data(), static_cast<std::uint32_t>(logs.size()));
    std::size_t same = 0;
    for (std::size_t i = 0; i < energies.size(); ++i) same += logs[i] == std::log(energies[i]) ? 1 : 0;
    EXPECT_GE(static_cast<double>(same), 0.9999 * static_cast<double>(energies.size()))
        << energies.size() - same << " differ";
    // Where they differ, glibc's is the one off (see energy_log_test): one unit apart.
    std::vector<double> values = energies;
    log_energies(values.data(), static_cast<std::uint32_t>(values.size()));
    for (std::size_t i = 0; i < energies.size(); i += 1000) ASSERT_EQ(values[i], std::log(energies[i])) << i;
}

}  // namespace
