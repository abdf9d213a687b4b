// The logarithm of filter energies: the C library's, or the table's in vector registers.
#include "analysis/features/energy_log.h"

#include <cfloat>
#include <cmath>
#include <cstring>

// The four-lane functions take and return AVX vectors: GCC warns that their ABI differs
// without AVX, but each is inlined into the AVX2 build, never called.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

#define ENERGY_LOG_INLINE inline __attribute__((always_inline))

// Two registers' worth each, so that a lane's entry comes in two whole loads.
struct alignas(32) interval_entry {
    double inverse;   // 1 / c to 10 significant bits, so z's top 22 bits times it are exact
    double unused;
    double log_high;  // -log(inverse) = log(c), a multiple of 2^-42
    double log_low;   // and the rest
};

// Written by make_energy_log_table.py beside this file; entry i serves the z whose bits
// put i in bits 45 to 51 of t below. Entry 80, around z = 1, has c = 1: there log(x)
// is log1p(r) itself, with nothing that cancels it.
const interval_entry intervals[128] = {
#include "analysis/features/energy_log_table.inc"
};

// x = 2^k z: t = bits of x + OFFSET moves the exponent up where z passes 1.3711 and
// puts z = 1 in the middle of interval 80.
constexpr std::uint64_t OFFSET = 0x000A000000000000ull + (1ull << 44);
constexpr std::uint64_t ONE_BITS = 0x3FF0000000000000ull;
constexpr std::uint64_t EXPONENT_BITS = 0xFFF0000000000000ull;
constexpr std::uint64_t TWO_TO_52_BITS = 0x4330000000000000ull;
// z rounded to its top 22 significant bits: times a 10-bit inverse they give at most 32
// bits, and r's high part then lies on a grid of 2^-31 with at most 24 bits, so its square
// is exact, and so is its sum with k log 2 + log c, which lie on a grid of 2^-42.
constexpr std::uint64_t HIGH_BITS = ~((1ull << 31) - 1);
constexpr std::uint64_t HIGH_HALF = 1ull << 30;
// The biased exponent in the low bits of 2^52's mantissa, less this, is k as a double.
constexpr double EXPONENT_BIAS = 0x1p52 + 1023.0;

// log 2 in two parts; the first has 42 significant bits, so k x LN2_HIGH is exact for
// any exponent k of a double.
constexpr double LN2_HIGH = 0x1.62e42fefa3800p-1;
constexpr double LN2_LOW = 0x1.ef35793c76730p-45;

// log1p(r) - r + r^2 / 2 = r^3 (1/3 - r/4 + r^2/5 - r^3/6 + r^4/7 - r^5/8) + O(r^9).
constexpr double C3 = 1.0 / 3, C4 = -1.0 / 4, C5 = 1.0 / 5, C6 = -1.0 / 6, C7 = 1.0 / 7, C8 = -1.0 / 8;

// Below the normal range x x 2^64 is exact and normal.
constexpr double SUBNORMAL_SCALE = 0x1p64;

// N values at a time: two in an SSE2 register, four in an AVX2 one.
template <int N>
struct lanes {
    typedef double doubles __attribute__((vector_size(8 * N)));
    typedef std::uint64_t words __attribute__((vector_size(8 * N)));
    typedef std::int64_t flags __attribute__((vector_size(8 * N)));
};
typedef lanes<2>::doubles pair_of_doubles;

template <typename To, typename From>
ENERGY_LOG_INLINE To bits_as(From from)
{
    static_assert(sizeof(To) == sizeof(From), "a vector of the same size");
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// Lane i's entry: each vector is made of whole loads put together in registers, since one
// written a lane at a time would go through memory and stall the load that reads it back.
ENERGY_LOG_INLINE void entry_of(const interval_entry& e, pair_of_doubles* first, pair_of_doubles* second)
{
    std::memcpy(first, &e.inverse, sizeof *first);
    std::memcpy(second, &e.log_high, sizeof *second);
}

template <typename Words>
ENERGY_LOG_INLINE const interval_entry& entry_at(Words index, int lane)
{
    return intervals[static_cast<std::uint32_t>(index[lane])];
}

ENERGY_LOG_INLINE void gather(lanes<2>::words index, lanes<2>::doubles* inverse, lanes<2>::doubles* log_high,
                              lanes<2>::doubles* log_low)
{
    pair_of_doubles a1, a2, b1, b2;
    entry_of(entry_at(index, 0), &a1, &a2);
    entry_of(entry_at(index, 1), &b1, &b2);
    *inverse = __builtin_shufflevector(a1, b1, 0, 2);
    *log_high = __builtin_shufflevector(a2, b2, 0, 2);
    *log_low = __builtin_shufflevector(a2, b2, 1, 3);
}

ENERGY_LOG_INLINE void gather(lanes<4>::words index, lanes<4>::doubles* inverse, lanes<4>::doubles* log_high,
                              lanes<4>::doubles* log_low)
{
    pair_of_doubles a1, a2, b1, b2, c1, c2, d1, d2;
    entry_of(entry_at(index, 0), &a1, &a2);
    entry_of(entry_at(index, 1), &b1, &b2);
    entry_of(entry_at(index, 2), &c1, &c2);
    entry_of(entry_at(index, 3), &d1, &d2);
    const pair_of_doubles ab_inverse = __builtin_shufflevector(a1, b1, 0, 2);
    const pair_of_doubles cd_inverse = __builtin_shufflevector(c1, d1, 0, 2);
    *inverse = __builtin_shufflevector(ab_inverse, cd_inverse, 0, 1, 2, 3);
    const pair_of_doubles ab_high = __builtin_shufflevector(a2, b2, 0, 2);
    const pair_of_doubles cd_high = __builtin_shufflevector(c2, d2, 0, 2);
    *log_high = __builtin_shufflevector(ab_high, cd_high, 0, 1, 2, 3);
    const pair_of_doubles ab_low = __builtin_shufflevector(a2, b2, 1, 3);
    const pair_of_doubles cd_low = __builtin_shufflevector(c2, d2, 1, 3);
    *log_low = __builtin_shufflevector(ab_low, cd_low, 0, 1, 2, 3);
}

// log of N positive, finite, normal x, each taken as x x 2^-(bias - EXPONENT_BIAS).
template <int N>
ENERGY_LOG_INLINE typename lanes<N>::doubles log_lanes(typename lanes<N>::doubles x, typename lanes<N>::doubles bias)
{
    typedef typename lanes<N>::doubles doubles;
    typedef typename lanes<N>::words words;
    const words bits = bits_as<words>(x);
    const words t = bits + OFFSET;
    const doubles z = bits_as<doubles>(bits - (t & EXPONENT_BITS) + ONE_BITS);
    const doubles k = bits_as<doubles>((t >> 52) | TWO_TO_52_BITS) - bias;
    doubles inverse, log_high, log_low;
    gather((t >> 45) & 127u, &inverse, &log_high, &log_low);

    // r = z x inverse - 1 = rh + rl, both exact.
    const doubles zh = bits_as<doubles>((bits_as<words>(z) + HIGH_HALF) & HIGH_BITS);
    const doubles rh = zh * inverse - 1.0;
    const doubles rl = (z - zh) * inverse;
    const doubles r = rh + rl;
    const doubles r2 = r * r;
    const doubles poly = (C3 + r * C4) + r2 * (C5 + r * C6) + (r2 * r2) * (C7 + r * C8);
    const doubles tail = r2 * r * poly;
    const doubles half_square = 0.5 * (rh * rh);  // exact
    const doubles square_rest = rl * (rh + 0.5 * rl);

    // k log 2 + log c + rh, exact on the grid of 2^-42; plus rl, then less rh^2 / 2, as a
    // sum of two doubles (rl is below half a unit of z's rounding, so |rl| < |rh| unless rh
    // is 0, and rh^2 / 2 < |rh|: each step's error is found by two operations); the rest,
    // all below 2^-24, in one.
    const doubles high = (k * LN2_HIGH + log_high) + rh;
    const doubles with_rl = high + rl;
    const doubles rl_error = rl - (with_rl - high);
    const doubles sum = with_rl - half_square;
    const doubles sum_error = (with_rl - sum) - half_square;
    const doubles low = (((sum_error + log_low) + k * LN2_LOW) + (tail - square_rest)) + rl_error;
    return sum + low;
}

double log_one(double x)
{
    if (x > DBL_MAX || !(x > 0.0)) return std::log(x);
    const bool subnormal = x < DBL_MIN;
    const pair_of_doubles values = {subnormal ? x * SUBNORMAL_SCALE : x, 1.0};
    const pair_of_doubles bias = {subnormal ? EXPONENT_BIAS + 64.0 : EXPONENT_BIAS, EXPONENT_BIAS};
    return log_lanes<2>(values, bias)[0];
}

// The energies' logarithms: every lane positive normal or 0 in the vector code, else each
// on its own. The lanes are judged as doubles, one by one: flags of 64-bit lanes would
// pass through memory in 32-bit code, and stall there.
template <int N>
ENERGY_LOG_INLINE typename lanes<N>::doubles log_or_zero(typename lanes<N>::doubles x)
{
    typedef typename lanes<N>::doubles doubles;
    bool all_taken = true;
    for (int l = 0; l < N; ++l) all_taken = all_taken && ((x[l] >= DBL_MIN && x[l] <= DBL_MAX) || x[l] == 0.0);
    if (!all_taken) {
        doubles y = {};
        for (int l = 0; l < N; ++l) y[l] = x[l] == 0.0 ? 0.0 : log_one(x[l]);
        return y;
    }
    const doubles zero = {};
    const doubles y = log_lanes<N>(x > zero ? x : zero + 1.0, zero + EXPONENT_BIAS);
    return x > zero ? y : zero;
}

template <int N>
ENERGY_LOG_INLINE void log_all(double* values, std::uint32_t count)
{
    typedef typename lanes<N>::doubles doubles;
    std::uint32_t k = 0;
    for (; k + N <= count; k += N) {
        doubles x;
        std::memcpy(&x, values + k, sizeof x);
        const doubles y = log_or_zero<N>(x);
        std::memcpy(values + k, &y, sizeof y);
    }
    if (k == count) return;
    // The last few beside zeros, which cost nothing.
    doubles x = {};
    std::memcpy(&x, values + k, (count - k) * sizeof(double));
    const doubles y = log_or_zero<N>(x);
    std::memcpy(values + k, &y, (count - k) * sizeof(double));
}

#if defined(__i386__) || defined(__x86_64__)
#define ENERGY_LOG_AVX2 1
__attribute__((target("avx2"))) void log_all_avx2(double* values, std::uint32_t count) { log_all<4>(values, count); }

// Once, on the first call: the processor and the system keep AVX2's registers.
bool has_avx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

void table_log_energies_sse2(double* values, std::uint32_t count) { log_all<2>(values, count); }

bool table_log_energies_avx2(double* values, std::uint32_t count)
{
#if defined(ENERGY_LOG_AVX2)
    if (!has_avx2()) return false;
    log_all_avx2(values, count);
    return true;
#else
    (void)values;
    (void)count;
    return false;
#endif
}

void table_log_energies(double* values, std::uint32_t count)
{
    if (!table_log_energies_avx2(values, count)) table_log_energies_sse2(values, count);
}

double table_log(double x) { return log_one(x); }

void log_energies(double* values, std::uint32_t count)
{
#if defined(__i386__) && defined(__SSE2_MATH__)
    table_log_energies(values, count);
#else
    for (std::uint32_t k = 0; k < count; ++k) values[k] = values[k] != 0.0 ? std::log(values[k]) : 0.0;
#endif
}
