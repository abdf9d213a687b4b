# The feature steps computed from their definitions with numpy (and scipy's DCT), for the
# C++ tests: rows in and out as CSV, one row a line. The steps named go in turn:
#   reference.py [dct N LIFTER] [deltas ORDER] [cmvn | running WINDOW]
import sys

import numpy


def cepstra(rows, count, lifter):
    try:
        from scipy.fft import dct
        coefficients = dct(rows, type=2, norm="ortho", axis=1)
    except ImportError:
        m = rows.shape[1]
        n, k = numpy.meshgrid(numpy.arange(m), numpy.arange(m), indexing="ij")
        basis = numpy.sqrt(numpy.where(n == 0, 1.0, 2.0) / m) * numpy.cos(numpy.pi * n * (2 * k + 1) / (2 * m))
        coefficients = rows @ basis.T
    coefficients = coefficients[:, :count]
    if lifter > 0:
        coefficients = coefficients * (1 + lifter / 2 * numpy.sin(numpy.pi * numpy.arange(count) / lifter))
    return coefficients


def deltas(rows, order):
    first = numpy.arange(-2, 3) / 10.0
    windows = [numpy.array([1.0]), first, numpy.convolve(first, first)]
    reach = 2 * order
    padded = numpy.concatenate([numpy.repeat(rows[:1], reach, 0), rows, numpy.repeat(rows[-1:], reach, 0)])
    parts = []
    for window in windows[: order + 1]:
        half = len(window) // 2
        part = numpy.zeros_like(rows)
        for j in range(-half, half + 1):
            part += window[j + half] * padded[reach + j : reach + j + len(rows)]
        parts.append(part)
    return numpy.hstack(parts)


def normalised(rows):
    # A column that never changes has mean its value and deviation 0 exactly.
    constant = (rows == rows[0]).all(axis=0)
    mean = numpy.where(constant, rows[0], rows.mean(axis=0))
    deviation = numpy.where(constant, 0.0, rows.std(axis=0))
    return (rows - mean) / numpy.where(deviation == 0, 1.0, deviation)


def running(rows, window):
    return numpy.vstack([normalised(rows[max(0, t + 1 - window) : t + 1])[-1] for t in range(len(rows))])


rows = numpy.loadtxt(sys.stdin, delimiter=",", ndmin=2)
steps = sys.argv[1:]
while steps:
    mode = steps.pop(0)
    if mode == "dct":
        rows = cepstra(rows, int(steps.pop(0)), float(steps.pop(0)))
    elif mode == "deltas":
        rows = deltas(rows, int(steps.pop(0)))
    elif mode == "cmvn":
        rows = normalised(rows)
    elif mode == "running":
        rows = running(rows, int(steps.pop(0)))
    else:
        sys.exit("reference.py: unknown step " + mode)
for row in rows:
    print(",".join(repr(float(v)) for v in row))
