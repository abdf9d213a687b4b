#!/usr/bin/env python3
"""Writes examples/chirp_vowels.wav: three seconds of 8000 Hz mono 16-bit PCM made up
here, so its picture is easy to read: a rising chirp, an 'a'-like vowel at 120 Hz,
two steady tones, an 'i'-like vowel with a falling pitch, over a faint noise floor."""
import math
import os
import random
import wave

RATE = 8000


def vowel(n, f0, formants):
    """A harmonic series whose partials are weighted by resonances at the formants."""
    out = []
    phase = 0.0
    for i in range(n):
        pitch = f0(i / n)
        phase += 2 * math.pi * pitch / RATE
        s = 0.0
        k = 1
        while k * pitch < RATE / 2:
            f = k * pitch
            gain = sum(1.0 / (1.0 + ((f - fc) / bw) ** 2) for fc, bw in formants)
            s += gain * math.sin(k * phase)
            k += 1
        out.append(s)
    peak = max(abs(v) for v in out) or 1.0
    return [v / peak for v in out]


def chirp(n, f_start, f_end):
    out = []
    phase = 0.0
    for i in range(n):
        f = f_start * (f_end / f_start) ** (i / n)
        phase += 2 * math.pi * f / RATE
        out.append(math.sin(phase))
    return out


def tones(n, freqs):
    return [sum(math.sin(2 * math.pi * f * i / RATE) for f in freqs) / len(freqs) for i in range(n)]


def fade(part, ms=15):
    m = int(RATE * ms / 1000)
    for i in range(min(m, len(part) // 2)):
        g = i / m
        part[i] *= g
        part[-1 - i] *= g
    return part


signal = []
signal += fade(chirp(int(0.8 * RATE), 200, 3200))
signal += fade(vowel(int(0.8 * RATE), lambda t: 120.0, [(700, 90), (1200, 110), (2600, 160)]))
signal += fade(tones(int(0.6 * RATE), [500, 1800]))
signal += fade(vowel(int(0.8 * RATE), lambda t: 180.0 - 60.0 * t, [(300, 60), (2300, 150), (3000, 200)]))

noise = random.Random(8000)
samples = bytearray()
for v in signal:
    x = int(round(12000 * v + noise.gauss(0, 30)))
    x = max(-32768, min(32767, x))
    samples += x.to_bytes(2, "little", signed=True)

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "chirp_vowels.wav")
with wave.open(out, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(RATE)
    w.writeframes(bytes(samples))
