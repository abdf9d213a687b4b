#!/usr/bin/env python3
"""The same log mel filter-bank analysis in numpy, from a WAV file to a .npy file, as a
Python user would write it: the peer of `voxsift analyze FILE.wav -o OUT.npy` in timings.
Usage: numpy_wav_fbank.py IN.wav OUT.npy [FRAME_MS [FEATURES]]"""
import math
import sys
import wave

import numpy as np

src, dst = sys.argv[1], sys.argv[2]
ms = int(sys.argv[3]) if len(sys.argv) > 3 else 20
m = int(sys.argv[4]) if len(sys.argv) > 4 else 20
with wave.open(src, "rb") as w:
    pcm = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
n = 8 * ms
frames = (pcm.size * 2 - 1) // (2 * n)  # a frame counts only when a byte follows it
mh = 2595 * math.log10(8000 * 0.5 / 700 + 1)
s = mh / (m + 2)
e = [0.0]
for _ in range(m):
    e.append(e[-1] + s)
e.append(mh)
e = np.array([(10 ** (x / 2595) - 1) * 700 for x in e])
f = np.arange(n // 2) * (8000 / n)
left, c, r = e[:-2, None], e[1:-1, None], e[2:, None]
weights = np.where((f < left) | (f > r), 0.0, np.where(f < c, (f - left) / (c - left), (r - f) / (r - c)))
x = pcm[: frames * n].reshape(frames, n).astype(np.float64)
spectrum = np.fft.rfft(x, axis=1)[:, : n // 2]
p = spectrum.real ** 2 + spectrum.imag ** 2
sums = p @ weights.T
np.save(dst, np.where(sums != 0, np.log(np.where(sums != 0, sums, 1)), 0))
