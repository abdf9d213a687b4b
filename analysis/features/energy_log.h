#pragma once

#include <cstdint>

// The natural logarithm of filter energies, the last step of a frame's analysis.
//
// On 32-bit x86 the C library's log runs on the x87 unit (fyl2x, some 26 ns a value);
// there the analysis takes table_log instead, which runs in vector registers (SSE2, or
// AVX2 where the processor has it). Elsewhere the C library's log serves, as it always has.
//
// table_log: log(x) = k log 2 + log(c) + log1p(r), x = 2^k z, z in [0.6855, 1.3711),
// c the centre of one of 128 intervals of z, r = z / c - 1 found exactly (|r| < 2^-7.87),
// log1p(r) a polynomial of degree 8, the sum carried as two doubles. By its error terms it
// stays within 0.5 + 2^-12 units in the last place of log(x) for every finite x > 0, so
// within one unit, and it is nearly always the correctly rounded value: against logq it
// was for every one of 10 million energies from 2^-100 to 2^88, where glibc's log was one
// unit off for 0.004 % of them (energy_log_test).

// values[k] = log(values[k]) for k < count; a value of 0 stays 0. What the analysis takes.
void log_energies(double* values, std::uint32_t count);

// The same with table_log on every target: its AVX2 build where the processor has AVX2
// (four values at a time), else its SSE2 build. The two give the same bits.
void table_log_energies(double* values, std::uint32_t count);
void table_log_energies_sse2(double* values, std::uint32_t count);
// False, changing nothing, on a processor without AVX2.
bool table_log_energies_avx2(double* values, std::uint32_t count);

// log(x) by the table: for x <= 0, an infinity or NaN, the C library's log(x).
double table_log(double x);
