"""Log mel features of samples in memory and of WAV files, as the tool computes them, and
the steps past them (cepstra, deltas, normalisation) as the tool takes them."""

import numbers
import os
import warnings

import numpy

from . import _arguments, _native, _wav
from ._config import MAX_OUTPUT_COUNT


def settings(features, frame_ms, stacklevel):
    """The checked feature count and frame length; warns, as the tool does, of filters
    too narrow for the frame's frequency bins."""
    features = _arguments.count("features", features, _native.option_range("analysis-features")[1])
    frame_ms = _arguments.count("frame_ms", frame_ms, _native.option_range("analysis-frame-ms")[1])
    warning = _native.filter_count_warning(features, frame_ms)
    if warning:
        warnings.warn(warning, stacklevel=stacklevel + 1)
    return features, frame_ms


def _whole(name, value):
    """A whole number of a C unsigned int: 0 (the step is not taken) or more; the kit says
    what goes with what."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise ValueError("%s must be a whole number, not %r" % (name, value))
    if value < 0:
        raise ValueError("%s must be 0 or more, not %d" % (name, value))
    return int(min(value, _arguments.MAX_UINT))


def options(features, frame_ms, mfcc=0, lifter=0, deltas=0, cmvn=False, **others):
    """The kit's options for checked features and frame_ms: ValueError with the kit's
    sentence for steps that do not go together."""
    o = _native.Options()
    o.features, o.frame_ms = features, frame_ms
    o.mfcc = _whole("mfcc", mfcc)
    if isinstance(lifter, bool) or not isinstance(lifter, numbers.Real):
        raise ValueError("lifter must be a number, not %r" % (lifter,))
    o.lifter = float(lifter)
    o.deltas = _whole("deltas", deltas)
    o.cmvn = 1 if cmvn else 0
    for name, value in others.items():
        setattr(o, name, value)
    problem = _native.options_problem(o)
    if problem:
        raise ValueError(problem)
    return o


def features_of(pcm, source, o):
    """The frames x columns array of a C-contiguous array of PCM bytes, through the steps of
    the options. A frame counts only when at least one byte of the input follows it."""
    if pcm.nbytes > _arguments.MAX_UINT:
        raise ValueError("%s: %d bytes is more than one call takes (%d)" % (source, pcm.nbytes, _arguments.MAX_UINT))
    frames = _native.frames_in(pcm.nbytes, o.frame_ms)
    if not frames:
        raise ValueError(_native.too_short(source, pcm.nbytes, o.frame_ms))
    width = _native.options_width(o)
    if frames * max(width, o.features) > MAX_OUTPUT_COUNT:
        raise ValueError("%s: %d frames of %d features are more than one analysis gives (4 GiB of values)"
                         % (source, frames, width))
    out = numpy.empty((frames, width), dtype=numpy.float64)
    plain = not (o.mfcc or o.deltas or o.cmvn)
    done = (_native.analyze_into(pcm, o.features, o.frame_ms, out) if plain
            else _native.analyze_steps_into(pcm, o, out))
    if not done:
        raise MemoryError("voxsift: memory for the analysis of %s ran out" % source)
    return out


def analyze(samples, features=20, frame_ms=20, *, mfcc=0, lifter=0, deltas=0, cmvn=False):
    """Log mel filter-bank energies: a float64 array of frames x features.

    samples: an int16 numpy array, or bytes of 16-bit little-endian PCM, 8000 Hz mono,
    used where they lie (a strided or big-endian array is copied once). A frame counts
    only when at least one byte of the input follows it, as in the tool.

    The steps past them, as voxsift analyze --mfcc, --lifter, --deltas and --cmvn take
    them (voxsift help analyze): mfcc=N gives N cepstra in place of the features, lifter=L
    weighs them, deltas=1 or 2 appends the deltas, cmvn=True normalises every column over
    the input; the values are the tool's to the last bit."""
    features, frame_ms = settings(features, frame_ms, 2)
    o = options(features, frame_ms, mfcc, lifter, deltas, cmvn)
    return features_of(_arguments.pcm(samples), "samples", o)


def analyze_file(path, features=20, frame_ms=20, *, mfcc=0, lifter=0, deltas=0, cmvn=False, convert=False):
    """The features of a WAV file as `voxsift analyze` gives them: a damaged file is
    analysed as far as it goes, with a warning. OSError for a file it cannot take.

    The steps as analyze takes them; convert=True reads any audio file libsndfile reads,
    mixed to mono and resampled to 8000 Hz, as voxsift analyze --convert does."""
    features, frame_ms = settings(features, frame_ms, 2)
    o = options(features, frame_ms, mfcc, lifter, deltas, cmvn)
    encoded = _arguments.path(path)
    if convert:
        pcm, warning = _native.read_converted(encoded)
    else:
        pcm, warning = _wav.read_pcm(encoded, True, "; convert=True reads it as voxsift analyze --convert does")
    if warning:
        warnings.warn(warning, stacklevel=2)
    return features_of(pcm, "'%s'" % os.fsdecode(encoded), o)
