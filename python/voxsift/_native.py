"""The C exports of varnel.voxsift.native through ctypes, and FFTW's plans as the tool keeps them."""

import ctypes
import ctypes.util
import os
import stat
import threading
import weakref

import numpy

from . import _libraries


def _load_library():
    library = _libraries.load("varnel.voxsift.native")
    c_uint_p = ctypes.POINTER(ctypes.c_uint)
    # Buffers go as addresses: numpy arrays and byte objects are passed where they lie.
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
    return library


_library = _load_library()
# The analyses of this package in flight, and the lock under which the plans are
# replaced: FFTW's planner is not safe while a call of the library plans beside it.
_calls = threading.Condition()
_running = 0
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


def _wisdom_file():
    path = _wisdom_path()
    try:
        status = os.stat(path) if path else None
    except OSError:
        return None
    if status is None or not stat.S_ISREG(status.st_mode):
        return None
    return path, status.st_mtime_ns, status.st_size


def _import_wisdom(path):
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
    fftw.fftw_forget_wisdom.argtypes = []
    fftw.fftw_forget_wisdom.restype = None
    # Plans measured earlier in this process would win over the file's.
    fftw.fftw_forget_wisdom()
    if fftw.fftw_import_wisdom_from_string(wisdom) == 0:
        # A damaged file may have left part of itself behind.
        fftw.fftw_forget_wisdom()


def _begin_call():
    """Takes the plans the tool measured whenever that file is new or changed, once no
    analysis is running, and never writes it: with the same plans the features are the
    tool's to the last bit, where FFTW left to itself may measure plans that round
    differently."""
    global _running, _wisdom_seen
    with _calls:
        while True:
            seen = _wisdom_file()
            if seen is None or seen == _wisdom_seen:
                break
            if _running == 0:
                _wisdom_seen = seen
                _import_wisdom(seen[0])
                break
            _calls.wait()
        _running += 1


def _end_call():
    global _running
    with _calls:
        _running -= 1
        _calls.notify_all()


def analyze_into(pcm, features, frame_ms, out):
    """analyze_mem_to_mem over the bytes of pcm into out, both C-contiguous arrays whose
    sizes the caller has checked. False when the library could not have the memory."""
    written = ctypes.c_uint(0)
    _begin_call()
    try:
        status = _library.analyze_mem_to_mem(pcm.ctypes.data, pcm.nbytes, features, frame_ms, out.ctypes.data,
                                             ctypes.byref(written))
    finally:
        _end_call()
    if status == 1 and written.value != out.size:
        raise RuntimeError("voxsift: the analysis wrote %d values where %d were expected" % (written.value, out.size))
    return status == 1


def check(encoded):
    return _library.check_wav_file(encoded)


def load(encoded):
    """The library's buffer of the file's samples as a uint8 array that owns it: no copy,
    and memory_free once the last view of it is gone. None when the library refuses."""
    size = ctypes.c_uint(0)
    pointer = _library.load_wav_file_to_mem(encoded, ctypes.byref(size))
    if not pointer:
        return None
    try:
        block = (ctypes.c_ubyte * size.value).from_address(pointer)
        # At exit the buffer is left to the process: a finalizer run then could free it
        # under an array that is still alive.
        weakref.finalize(block, _library.memory_free, pointer).atexit = False
    except BaseException:
        _library.memory_free(pointer)
        raise
    return numpy.frombuffer(block, dtype=numpy.uint8)


def save(pcm, encoded):
    return _library.save_memory_to_wav(pcm.ctypes.data, pcm.nbytes, encoded) == 1
