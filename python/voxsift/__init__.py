"""Log mel features of telephone audio, through the C exports of varnel.voxsift.native.

    import voxsift
    samples = voxsift.load_wav("call.wav")            # int16, 8000 Hz mono
    features = voxsift.analyze(samples, features=20)  # float64, frames x features
"""

import ctypes
import ctypes.util
import numbers
import os
import threading

import numpy

from . import _config
from ._config import LIBRARY_DIRS, LIBRARY_NAME, __version__

__all__ = ["analyze", "load_wav", "save_wav", "check_wav", "__version__"]

SAMPLE_RATE = _config.SAMPLE_RATE
BYTES_PER_MS = _config.BYTES_PER_MS
MAX_FRAME_MS = _config.MAX_FRAME_MS
MAX_UINT = (1 << 32) - 1

CHECK_REASONS = {
    _config.WAV_UNREADABLE: "not a readable WAV file with samples",
    _config.WAV_BAD_BITS: "bits per sample other than 16",
    _config.WAV_BAD_CHANNELS: "more than one channel",
    _config.WAV_BAD_FORMAT: "not PCM",
    _config.WAV_BAD_RATE: "sample rate other than 8000 Hz",
}

_library = None
_wisdom_lock = threading.Lock()
_wisdom_seen = None


def _wisdom_path():
    """Where the voxsift tool keeps FFTW's plans; the same rules as the tool."""
    xdg = os.environ.get("XDG_CACHE_HOME", "")
    if xdg and os.path.isabs(xdg):
        folder = xdg
    elif os.environ.get("HOME"):
        folder = os.path.join(os.environ["HOME"], ".cache")
    elif os.environ.get("LOCALAPPDATA"):
        folder = os.environ["LOCALAPPDATA"]
    else:
        return None
    return os.path.join(folder, "voxsift", "fftw-wisdom")


def _read_wisdom():
    """Reads the plans the tool measured, whenever that file is new or changed, and never
    writes it: with the same plans the features are the tool's to the last bit, where FFTW
    left to itself may measure other plans that round differently."""
    global _wisdom_seen
    with _wisdom_lock:
        path = _wisdom_path()
        try:
            status = os.stat(path) if path else None
        except OSError:
            status = None
        if status is None:
            return
        seen = (path, status.st_mtime_ns, status.st_size)
        if seen == _wisdom_seen:
            return
        _wisdom_seen = seen
        name = ctypes.util.find_library("fftw3")
        if not name:
            return
        try:
            with open(path, "rb") as stream:
                wisdom = stream.read()
            fftw = ctypes.CDLL(name)
        except OSError:
            return
        if not wisdom or b"\0" in wisdom:
            return
        fftw.fftw_import_wisdom_from_string.argtypes = [ctypes.c_char_p]
        fftw.fftw_import_wisdom_from_string.restype = ctypes.c_int
        if fftw.fftw_import_wisdom_from_string(wisdom) == 0:
            # A damaged file may have left part of itself behind.
            fftw.fftw_forget_wisdom.argtypes = []
            fftw.fftw_forget_wisdom.restype = None
            fftw.fftw_forget_wisdom()


def _load_library():
    global _library
    if _library is not None:
        return _library
    here = os.path.dirname(os.path.abspath(__file__))
    tried = []
    for folder in LIBRARY_DIRS:
        candidate = os.path.normpath(os.path.join(here, folder, LIBRARY_NAME))
        tried.append(candidate)
        if os.path.exists(candidate):
            library = ctypes.CDLL(candidate)
            break
    else:
        raise OSError("voxsift: %s not found (looked at %s)" % (LIBRARY_NAME, ", ".join(tried)))
    c_uint_p = ctypes.POINTER(ctypes.c_uint)
    library.analyze_mem_to_mem.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint,
                                           ctypes.c_void_p, c_uint_p]
    library.analyze_mem_to_mem.restype = ctypes.c_int
    library.check_wav_file.argtypes = [ctypes.c_char_p]
    library.check_wav_file.restype = ctypes.c_int
    library.load_wav_file_to_mem.argtypes = [ctypes.c_char_p, c_uint_p]
    library.load_wav_file_to_mem.restype = ctypes.c_void_p
    library.save_memory_to_wav.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_char_p]
    library.save_memory_to_wav.restype = ctypes.c_int
    library.memory_free.argtypes = [ctypes.c_void_p]
    library.memory_free.restype = None
    _library = library
    return library


def _count(name, value, highest):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise ValueError("%s must be a whole number, not %r" % (name, value))
    if value < 1 or value > highest:
        raise ValueError("%s must be between 1 and %d, not %d" % (name, highest, value))
    return int(value)


def _pcm(samples):
    """The samples as little-endian 16-bit PCM bytes."""
    if isinstance(samples, (bytes, bytearray, memoryview)):
        data = bytes(samples)
        if len(data) % 2:
            raise ValueError("samples: %d bytes is not a whole number of 16-bit samples" % len(data))
        return data
    if not isinstance(samples, numpy.ndarray):
        raise ValueError("samples must be an int16 numpy array or bytes, not %s" % type(samples).__name__)
    if samples.dtype != numpy.int16:
        raise ValueError("samples must be int16, not %s" % samples.dtype)
    if samples.ndim != 1:
        raise ValueError("samples must be one-dimensional (mono), not of shape %s" % (samples.shape,))
    return samples.astype("<i2", copy=False).tobytes()


def _path(path):
    try:
        encoded = os.fsencode(path)
    except TypeError:
        raise ValueError("path must be a str, bytes or os.PathLike, not %s" % type(path).__name__) from None
    if not encoded or b"\0" in encoded:
        raise ValueError("path must be a non-empty file name without NUL characters")
    return encoded


def analyze(samples, features=20, frame_ms=20):
    """Log mel filter-bank energies: a float64 array of frames x features.

    A frame counts only when at least one byte of the input follows it, as in the tool."""
    features = _count("features", features, MAX_UINT)
    frame_ms = _count("frame_ms", frame_ms, MAX_FRAME_MS)
    data = _pcm(samples)
    frame_bytes = frame_ms * BYTES_PER_MS
    if len(data) > MAX_UINT:
        raise ValueError("samples: %d bytes is more than one call takes (%d)" % (len(data), MAX_UINT))
    if len(data) <= frame_bytes:
        raise ValueError("samples: %d bytes is too short, a frame of %d ms needs more than %d"
                         % (len(data), frame_ms, frame_bytes))
    frames = (len(data) - 1) // frame_bytes
    out = numpy.empty((frames, features), dtype=numpy.float64)
    written = ctypes.c_uint(0)
    library = _load_library()
    _read_wisdom()
    status = library.analyze_mem_to_mem(data, len(data), features, frame_ms,
                                        out.ctypes.data_as(ctypes.c_void_p), ctypes.byref(written))
    if status != 1 or written.value != out.size:
        raise RuntimeError("voxsift: the analysis failed")
    return out


def check_wav(path):
    """The library's verdict on a WAV file: 0 ok, 1 to 5 the reason it is refused."""
    return _load_library().check_wav_file(_path(path))


def load_wav(path):
    """The samples of an 8000 Hz mono 16-bit PCM WAV file as an int16 array."""
    encoded = _path(path)
    os.stat(encoded)  # a missing file raises FileNotFoundError with its name
    library = _load_library()
    code = library.check_wav_file(encoded)
    if code != 0:
        reason = CHECK_REASONS.get(code, "check code %d" % code)
        raise OSError("voxsift: cannot load '%s': %s" % (os.fsdecode(encoded), reason))
    size = ctypes.c_uint(0)
    pointer = library.load_wav_file_to_mem(encoded, ctypes.byref(size))
    if not pointer:
        raise OSError("voxsift: cannot load '%s': its data could not be read" % os.fsdecode(encoded))
    try:
        data = ctypes.string_at(pointer, size.value)
    finally:
        library.memory_free(pointer)
    return numpy.frombuffer(data[: len(data) - len(data) % 2], dtype="<i2").astype(numpy.int16)


def save_wav(path, samples):
    """Writes the samples as an 8000 Hz mono 16-bit PCM WAV file."""
    encoded = _path(path)
    data = _pcm(samples)
    if not data:
        raise ValueError("samples: nothing to save")
    if len(data) > MAX_UINT:
        raise ValueError("samples: %d bytes is more than one file holds (%d)" % (len(data), MAX_UINT))
    if _load_library().save_memory_to_wav(data, len(data), encoded) != 1:
        raise OSError("voxsift: cannot write '%s'" % os.fsdecode(encoded))
