"""Log mel features of samples in memory and of WAV files, as the tool computes them."""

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


def features_of(pcm, source, features, frame_ms):
    """The frames x features array of a C-contiguous array of PCM bytes. A frame counts
    only when at least one byte of the input follows it."""
    if pcm.nbytes > _arguments.MAX_UINT:
        raise ValueError("%s: %d bytes is more than one call takes (%d)" % (source, pcm.nbytes, _arguments.MAX_UINT))
    frames = _native.frames_in(pcm.nbytes, frame_ms)
    if not frames:
        raise ValueError(_native.too_short(source, pcm.nbytes, frame_ms))
    if frames * features > MAX_OUTPUT_COUNT:
        raise ValueError("%s: %d frames of %d features are more than one analysis gives (4 GiB of values)"
                         % (source, frames, features))
    out = numpy.empty((frames, features), dtype=numpy.float64)
    if not _native.analyze_into(pcm, features, frame_ms, out):
        raise MemoryError("voxsift: memory for the analysis of %s ran out" % source)
    return out


def analyze(samples, features=20, frame_ms=20):
    """Log mel filter-bank energies: a float64 array of frames x features.

    samples: an int16 numpy array, or bytes of 16-bit little-endian PCM, 8000 Hz mono,
    used where they lie (a strided or big-endian array is copied once). A frame counts
    only when at least one byte of the input follows it, as in the tool."""
    features, frame_ms = settings(features, frame_ms, 2)
    return features_of(_arguments.pcm(samples), "samples", features, frame_ms)


def analyze_file(path, features=20, frame_ms=20):
    """The features of a WAV file as `voxsift analyze` gives them: a damaged file is
    analysed as far as it goes, with a warning. OSError for a file it cannot take."""
    features, frame_ms = settings(features, frame_ms, 2)
    encoded = _arguments.path(path)
    pcm, warning = _wav.read_pcm(encoded, True)
    if warning:
        warnings.warn(warning, stacklevel=2)
    return features_of(pcm, "'%s'" % os.fsdecode(encoded), features, frame_ms)
