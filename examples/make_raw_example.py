#!/usr/bin/env python3
"""Writes examples/tones.raw: one second of headerless 8 kHz mono signed 16-bit
little-endian PCM, a 440 Hz tone for half a second, then 1200 Hz."""
import math
import os
import struct

RATE = 8000
samples = []
for n in range(RATE):
    f = 440.0 if n < RATE // 2 else 1200.0
    samples.append(int(round(8000 * math.sin(2 * math.pi * f * n / RATE))))
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tones.raw")
with open(out, "wb") as f:
    f.write(struct.pack("<%dh" % len(samples), *samples))
