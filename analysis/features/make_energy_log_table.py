#!/usr/bin/env python3
"""Writes the table of energy_log.cpp: for each of the 128 intervals the reduced argument
z falls in, 1/c rounded to 10 significant bits, and -log of that as two doubles, the first
a multiple of 2^-42. Exact arithmetic (fractions and decimal), so the table is the same on any machine.
    analysis/features/make_energy_log_table.py > analysis/features/energy_log_table.inc
"""
import decimal
import struct
from fractions import Fraction

decimal.getcontext().prec = 80

TABLE_BITS = 7
INVERSE_BITS = 10
GRID_BITS = 42
# z = the bits of x less their exponent: ix - (t & exponent bits) + bits of 1.0, where
# t = ix + OFFSET. OFFSET puts 1.0 in the middle of interval 80, whose inverse is 1.
OFFSET = 0x000A000000000000 + (1 << (52 - TABLE_BITS - 1))
ONE = 0x3FF0000000000000


def as_double(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def interval(i):
    """[low, high) of z for index i, as fractions."""
    low = ONE - OFFSET + (i << (52 - TABLE_BITS))
    high = low + (1 << (52 - TABLE_BITS))
    return Fraction(as_double(low)), Fraction(as_double(high))


def round_to_bits(value, bits):
    """value (a positive Fraction) rounded to the nearest number of `bits` significant bits."""
    exponent = 0
    while value >= 2:
        value /= 2
        exponent += 1
    while value < 1:
        value *= 2
        exponent -= 1
    scaled = value * (1 << (bits - 1))
    rounded = round(scaled)  # ties to even, as Fraction rounds
    return Fraction(rounded, 1 << (bits - 1)) * Fraction(2) ** exponent


def nearest_double(value):
    """value (a Decimal) rounded to the nearest double."""
    return float(value)  # Decimal -> float rounds correctly


def main():
    rows = []
    for i in range(1 << TABLE_BITS):
        low, high = interval(i)
        if low <= 1 < high:
            inverse = Fraction(1)
        else:
            inverse = round_to_bits(Fraction(2) / (low + high), INVERSE_BITS)
        exact = -(decimal.Decimal(inverse.numerator) / decimal.Decimal(inverse.denominator)).ln()
        # The high part on log 2's grid of 2^-42, so that k log2_high + hi (+ r's high
        # part, on a grid of 2^-31) is exact for any k.
        hi = float(round(exact * (1 << GRID_BITS)) / decimal.Decimal(1 << GRID_BITS))
        lo = nearest_double(exact - decimal.Decimal(hi))
        reach = max(abs(low * inverse - 1), abs(high * inverse - 1))
        rows.append((float(inverse), hi, lo, float(reach)))
    print("// Written by make_energy_log_table.py: 1 / c, 0, -log(1 / c) high and low part.")
    for inverse, hi, lo, _ in rows:
        print("{%s, 0, %s, %s}," % (inverse.hex(), hi.hex(), lo.hex()))
    print("// The largest |r| of any interval: %s." % max(r[3] for r in rows).hex())


if __name__ == "__main__":
    main()
