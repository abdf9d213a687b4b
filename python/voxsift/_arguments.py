"""What the package takes from its callers, checked before anything reaches the library."""

import numbers
import os

import numpy

MAX_UINT = (1 << 32) - 1
_BYTE_FORMATS = ("B", "b", "c")


def count(name, value, highest):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise ValueError("%s must be a whole number, not %r" % (name, value))
    if value < 1 or value > highest:
        raise ValueError("%s must be between 1 and %d, not %d" % (name, highest, value))
    return int(value)


def path(value):
    try:
        encoded = os.fsencode(value)
    except TypeError:
        raise ValueError("path must be a str, bytes or os.PathLike, not %s" % type(value).__name__) from None
    if not encoded or b"\0" in encoded:
        raise ValueError("path must be a non-empty file name without NUL characters")
    return encoded


def _int16(samples):
    """A one-dimensional array of 16-bit integers as little-endian PCM, copied only when it
    is strided or in the other byte order."""
    if samples.dtype.kind != "i" or samples.dtype.itemsize != 2:
        raise ValueError("samples must be int16, not %s" % samples.dtype)
    if samples.ndim != 1:
        raise ValueError("samples must be one-dimensional (mono), not of shape %s" % (samples.shape,))
    return numpy.ascontiguousarray(samples, dtype="<i2")


def pcm(samples):
    """The samples as a C-contiguous array whose bytes are 16-bit little-endian PCM.

    An int16 numpy array, or any buffer of plain bytes (bytes, bytearray, a memoryview of
    format B, b or c) or of 16-bit integers; other typed buffers are refused rather than
    read as bytes. The caller's memory is used where it lies."""
    if isinstance(samples, numpy.ndarray):
        return _int16(samples)
    try:
        view = memoryview(samples)
    except TypeError:
        raise ValueError("samples must be an int16 numpy array or bytes, not %s" % type(samples).__name__) from None
    if view.format.lstrip("@=<>!") in _BYTE_FORMATS:
        if view.ndim != 1:
            raise ValueError("samples: a byte buffer must be one-dimensional, not of shape %s" % (view.shape,))
        # Byte order and sign do not matter to bytes; a strided view is copied once.
        data = numpy.ascontiguousarray(numpy.asarray(view).view(numpy.uint8))
        if data.nbytes % 2:
            raise ValueError("samples: %d bytes is not a whole number of 16-bit samples" % data.nbytes)
        return data
    try:
        typed = numpy.asarray(view)
    except (TypeError, ValueError, NotImplementedError):
        typed = None
    if typed is None or typed.dtype.kind != "i" or typed.dtype.itemsize != 2:
        raise ValueError("samples must be int16 or plain bytes, not a buffer of format %r" % view.format)
    return _int16(typed)
