"""The C exports of varnel.voxsift.native and the kit's C functions (varnel.voxsift.kit)
through ctypes: the library's WAV services, and from the kit what the package knows of the
analysis (the frame rule, the filters, the WAV verdicts, the option ranges, the plan cache
the tool keeps), the analysis itself and the frames of pushed bytes."""

import ctypes
import errno
import os
import threading
import weakref

import numpy

from . import _libraries

_c_uint_p = ctypes.POINTER(ctypes.c_uint)
_c_ulonglong_p = ctypes.POINTER(ctypes.c_ulonglong)


def _declare(library, name, restype, *argtypes):
    function = getattr(library, name)
    function.argtypes = list(argtypes)
    function.restype = restype


class WavFacts(ctypes.Structure):
    _fields_ = [("format_tag", ctypes.c_uint), ("channels", ctypes.c_uint), ("rate", ctypes.c_uint),
                ("bits", ctypes.c_uint), ("declared", ctypes.c_uint), ("present", ctypes.c_ulonglong),
                ("offset", ctypes.c_ulonglong), ("code", ctypes.c_int)]


class Options(ctypes.Structure):
    """voxsift_kit_options: what voxsift analyze takes, for the kit's analyses."""
    _fields_ = [("features", ctypes.c_uint), ("frame_ms", ctypes.c_uint), ("mfcc", ctypes.c_uint),
                ("lifter", ctypes.c_double), ("deltas", ctypes.c_uint), ("cmvn", ctypes.c_int),
                ("convert", ctypes.c_int), ("raw", ctypes.c_int), ("npy", ctypes.c_int), ("header", ctypes.c_int),
                ("jobs", ctypes.c_uint)]


def _load_library():
    library = _libraries.load("varnel.voxsift.native")
    # Buffers go as addresses: numpy arrays and byte objects are passed where they lie.
    _declare(library, "load_wav_file_to_mem", ctypes.c_void_p, ctypes.c_char_p, _c_uint_p)
    _declare(library, "save_memory_to_wav", ctypes.c_int, ctypes.c_void_p, ctypes.c_uint, ctypes.c_char_p)
    _declare(library, "memory_free", None, ctypes.c_void_p)
    return library


def _load_kit():
    kit = _libraries.load("varnel.voxsift.kit")
    text = (ctypes.c_char_p, ctypes.c_uint)
    _declare(kit, "voxsift_kit_frames_in", ctypes.c_ulonglong, ctypes.c_ulonglong, ctypes.c_uint)
    _declare(kit, "voxsift_kit_too_short", ctypes.c_uint, ctypes.c_char_p, ctypes.c_ulonglong, ctypes.c_uint, *text)
    _declare(kit, "voxsift_kit_option_range", ctypes.c_int, ctypes.c_char_p, _c_ulonglong_p, _c_ulonglong_p)
    _declare(kit, "voxsift_kit_filter_count_warning", ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, *text)
    _declare(kit, "voxsift_kit_inspect_wav", ctypes.c_int, ctypes.c_char_p, ctypes.POINTER(WavFacts))
    _declare(kit, "voxsift_kit_wav_reason", ctypes.c_uint, ctypes.POINTER(WavFacts), *text)
    _declare(kit, "voxsift_kit_wav_warning", ctypes.c_uint, ctypes.POINTER(WavFacts), ctypes.c_char_p, *text)
    _declare(kit, "voxsift_kit_plan_cache_path", ctypes.c_uint, *text)
    _declare(kit, "voxsift_kit_plan_cache_load", ctypes.c_int)
    _declare(kit, "voxsift_kit_analyze", ctypes.c_int, ctypes.c_void_p, ctypes.c_ulonglong, ctypes.c_uint,
             ctypes.c_uint, ctypes.c_void_p, _c_ulonglong_p)
    _declare(kit, "voxsift_kit_plan_cache_save", ctypes.c_int)
    _declare(kit, "voxsift_kit_usable_processors", ctypes.c_uint)
    options = ctypes.POINTER(Options)
    _declare(kit, "voxsift_kit_options_problem", ctypes.c_uint, options, ctypes.c_int, *text)
    _declare(kit, "voxsift_kit_options_width", ctypes.c_ulonglong, options)
    _declare(kit, "voxsift_kit_analyze_steps", ctypes.c_int, ctypes.c_void_p, ctypes.c_ulonglong, options,
             ctypes.c_void_p, _c_ulonglong_p)
    _declare(kit, "voxsift_kit_analyze_to", ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p, options,
             ctypes.POINTER(ctypes.c_double), *text, *text)
    _declare(kit, "voxsift_kit_audio_open", ctypes.c_void_p, ctypes.c_char_p, *text)
    _declare(kit, "voxsift_kit_audio_read", ctypes.c_ulonglong, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulonglong)
    _declare(kit, "voxsift_kit_audio_finish", ctypes.c_int, ctypes.c_void_p, *text, *text)
    _declare(kit, "voxsift_kit_audio_close", None, ctypes.c_void_p)
    _declare(kit, "voxsift_kit_batch_output", ctypes.c_uint, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, *text)
    _declare(kit, "voxsift_kit_batch_check", ctypes.c_int, ctypes.POINTER(ctypes.c_char_p), ctypes.c_ulonglong,
             ctypes.c_char_p, ctypes.c_int, *text)
    _declare(kit, "voxsift_kit_batch_progress", ctypes.c_uint, ctypes.c_ulonglong, ctypes.c_ulonglong,
             ctypes.c_double, ctypes.c_double, *text)
    _declare(kit, "voxsift_kit_batch_failures", ctypes.c_uint, ctypes.c_ulonglong, ctypes.c_ulonglong, *text)
    _declare(kit, "voxsift_kit_frames_open_steps", ctypes.c_void_p, options, ctypes.c_int)
    _declare(kit, "voxsift_kit_frames_push", ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_ulonglong)
    _declare(kit, "voxsift_kit_frames_end", ctypes.c_int, ctypes.c_void_p)
    _declare(kit, "voxsift_kit_frames_ready", ctypes.c_ulonglong, ctypes.c_void_p)
    _declare(kit, "voxsift_kit_frames_take", ctypes.c_ulonglong, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulonglong)
    _declare(kit, "voxsift_kit_frames_close", None, ctypes.c_void_p)
    _declare(kit, "voxsift_kit_listen_open_steps", ctypes.c_void_p, ctypes.c_char_p, ctypes.c_uint, options,
             ctypes.c_char_p, *text)
    _declare(kit, "voxsift_kit_listen_address", ctypes.c_uint, ctypes.c_void_p, *text)
    _declare(kit, "voxsift_kit_listen_calls", ctypes.c_uint, ctypes.c_void_p)
    _declare(kit, "voxsift_kit_listen_next", ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p,
             ctypes.POINTER(ctypes.c_ushort), ctypes.c_uint)
    _declare(kit, "voxsift_kit_listen_dropped", ctypes.c_ulonglong, ctypes.c_void_p)
    _declare(kit, "voxsift_kit_listen_close", ctypes.c_int, ctypes.c_void_p, *text)
    return kit


_library = _load_library()
_kit = _load_kit()
# The analyses of this package in flight, and the lock under which the plans are
# replaced: every analysis of the package plans in the kit, so that one planner lock
# serves the process, and new plans are taken only between analyses.
_calls = threading.Condition()
_running = 0
_wisdom_seen = None


def _raw_text(function, *arguments):
    """The bytes a kit function writes into a buffer, asked for again when they did not fit."""
    size = 256
    while True:
        buffer = ctypes.create_string_buffer(size)
        length = function(*arguments, buffer, size)
        if length < size:
            return buffer.value
        size = length + 1


def _text(function, *arguments):
    return _decoded(_raw_text(function, *arguments))


def _decoded(raw):
    return raw.decode("utf-8", "replace")


def _encoded(text):
    return text.encode("utf-8", "surrogateescape")


# Room for the kit's sentences and warnings: they name a file or two.
_SENTENCE_ROOM = 16384


def option_range(name):
    """The lowest and highest value of a named option, as the kit states them."""
    lowest, highest = ctypes.c_ulonglong(0), ctypes.c_ulonglong(0)
    if not _kit.voxsift_kit_option_range(name.encode(), ctypes.byref(lowest), ctypes.byref(highest)):
        raise KeyError(name)
    return lowest.value, highest.value


def frames_in(count, frame_ms):
    return _kit.voxsift_kit_frames_in(count, frame_ms)


def too_short(shown, count, frame_ms):
    return _text(_kit.voxsift_kit_too_short, _encoded(shown), count, frame_ms)


def filter_count_warning(features, frame_ms):
    return _text(_kit.voxsift_kit_filter_count_warning, features, frame_ms)


def inspect(encoded):
    """The kit's WavFacts of a file; None where its header cannot be read (code 1)."""
    facts = WavFacts()
    return facts if _kit.voxsift_kit_inspect_wav(encoded, ctypes.byref(facts)) else None


def reason(facts):
    return _text(_kit.voxsift_kit_wav_reason, ctypes.byref(facts))


def cut_short_warning(shown, facts):
    return _text(_kit.voxsift_kit_wav_warning, ctypes.byref(facts), _encoded(shown))


def _wisdom_file():
    path = _text(_kit.voxsift_kit_plan_cache_path)
    try:
        status = os.stat(path) if path else None
    except OSError:
        return None
    return None if status is None else (path, status.st_mtime_ns, status.st_size)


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
                _kit.voxsift_kit_plan_cache_load()
                break
            _calls.wait()
        _running += 1


def _end_call():
    global _running
    with _calls:
        _running -= 1
        _calls.notify_all()


def options_problem(options):
    return _text(_kit.voxsift_kit_options_problem, ctypes.byref(options), 1)


def options_width(options):
    return _kit.voxsift_kit_options_width(ctypes.byref(options))


def usable_processors():
    """The processors this process may use, as the tool counts them (affinity, cgroup quota)."""
    return max(1, _kit.voxsift_kit_usable_processors())


def keep_plans():
    """Writes the process's plans to the tool's plan cache when a batch made new ones."""
    return _kit.voxsift_kit_plan_cache_save() == 1


def analyze_steps_into(pcm, options, out):
    """As analyze_into, with the steps of options: out holds frames x their width."""
    frames = ctypes.c_ulonglong(0)
    _begin_call()
    try:
        status = _kit.voxsift_kit_analyze_steps(pcm.ctypes.data, pcm.nbytes, ctypes.byref(options), out.ctypes.data,
                                                ctypes.byref(frames))
    finally:
        _end_call()
    if status == 1 and frames.value != out.shape[0]:
        raise RuntimeError("voxsift: the analysis gave %d frames where %d were expected" % (frames.value, out.shape[0]))
    return status == 1


def analyze_to(encoded_input, encoded_output, options):
    """One file into one output as voxsift analyze writes it: (True, seconds, warning, "")
    or (False, seconds, warning, the tool's sentence)."""
    seconds = ctypes.c_double(0)
    warning = ctypes.create_string_buffer(_SENTENCE_ROOM)
    why = ctypes.create_string_buffer(_SENTENCE_ROOM)
    _begin_call()
    try:
        status = _kit.voxsift_kit_analyze_to(encoded_input, encoded_output, ctypes.byref(options),
                                             ctypes.byref(seconds), warning, _SENTENCE_ROOM, why, _SENTENCE_ROOM)
    finally:
        _end_call()
    return status == 1, seconds.value, _decoded(warning.value), _decoded(why.value)


def read_converted(encoded):
    """The bytes of the analysis format that voxsift analyze --convert reads from a file,
    and its warning (or ""); OSError with the tool's sentence."""
    why = ctypes.create_string_buffer(_SENTENCE_ROOM)
    handle = _kit.voxsift_kit_audio_open(encoded, why, _SENTENCE_ROOM)
    if not handle:
        raise OSError("voxsift: " + _decoded(why.value))
    try:
        chunks = []
        while True:
            chunk = numpy.empty(1 << 20, dtype=numpy.uint8)
            got = _kit.voxsift_kit_audio_read(handle, chunk.ctypes.data, chunk.size)
            if not got:
                break
            chunks.append(chunk[:got])
        warning = ctypes.create_string_buffer(_SENTENCE_ROOM)
        if not _kit.voxsift_kit_audio_finish(handle, why, _SENTENCE_ROOM, warning, _SENTENCE_ROOM):
            raise OSError("voxsift: " + _decoded(why.value))
    finally:
        _kit.voxsift_kit_audio_close(handle)
    return (numpy.concatenate(chunks) if chunks else numpy.empty(0, dtype=numpy.uint8)), _decoded(warning.value)


def batch_output(encoded_folder, encoded_input, npy):
    """The output's path, as the file system's bytes."""
    return _raw_text(_kit.voxsift_kit_batch_output, encoded_folder, encoded_input, 1 if npy else 0)


def batch_problem(encoded_inputs, encoded_folder, npy):
    """The tool's sentence for two inputs that would write one output, or ""."""
    names = (ctypes.c_char_p * len(encoded_inputs))(*encoded_inputs)
    why = ctypes.create_string_buffer(_SENTENCE_ROOM)
    if _kit.voxsift_kit_batch_check(names, len(encoded_inputs), encoded_folder, 1 if npy else 0, why,
                                    _SENTENCE_ROOM):
        return ""
    return _decoded(why.value)


def batch_progress(finished, total, seconds, elapsed):
    return _text(_kit.voxsift_kit_batch_progress, finished, total, seconds, elapsed)


def batch_failures(failed, total):
    return _text(_kit.voxsift_kit_batch_failures, failed, total)


def analyze_into(pcm, features, frame_ms, out):
    """The analysis of the bytes of pcm into out, both C-contiguous arrays whose sizes the
    caller has checked. False when the library could not have the memory."""
    frames = ctypes.c_ulonglong(0)
    _begin_call()
    try:
        status = _kit.voxsift_kit_analyze(pcm.ctypes.data, pcm.nbytes, features, frame_ms, out.ctypes.data,
                                          ctypes.byref(frames))
    finally:
        _end_call()
    if status == 1 and frames.value * features != out.size:
        raise RuntimeError("voxsift: the analysis wrote %d values where %d were expected"
                           % (frames.value * features, out.size))
    return status == 1


class PushedFrames:
    """The kit's pipeline over bytes pushed as they arrive, through the steps of the options:
    frames with a byte after them go on, as `voxsift analyze --raw -` takes a pipe."""

    def __init__(self, options):
        self._width = options_width(options)
        _begin_call()
        try:
            self._handle = _kit.voxsift_kit_frames_open_steps(ctypes.byref(options), 0)
        finally:
            _end_call()
        if not self._handle:
            raise MemoryError("voxsift: memory for the analysis of the stream ran out")

    def push(self, chunk):
        """The frames the chunk completes, as a frames x features array."""
        if not _kit.voxsift_kit_frames_push(self._handle, bytes(chunk), len(chunk)):
            raise MemoryError("voxsift: memory for the analysis of the stream ran out")
        return self._take()

    def end(self):
        if not _kit.voxsift_kit_frames_end(self._handle):
            raise MemoryError("voxsift: memory for the analysis of the stream ran out")
        return self._take()

    def _take(self):
        ready = _kit.voxsift_kit_frames_ready(self._handle)
        out = numpy.empty((ready, self._width), dtype=numpy.float64)
        if ready:
            _kit.voxsift_kit_frames_take(self._handle, out.ctypes.data, ready)
        return out

    def close(self):
        handle, self._handle = self._handle, None
        if handle:
            _kit.voxsift_kit_frames_close(handle)

    def __del__(self):
        try:
            self.close()
        except Exception:  # at interpreter exit the library may be gone already
            pass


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


class LiveCalls:
    """The kit's listening: live calls at a port or a range of ports, analysed in this
    process by the kit as each frame's audio arrives."""

    def __init__(self, address, seconds, options, wav):
        self._width = options_width(options)
        why = ctypes.create_string_buffer(512)
        _begin_call()  # the analysis is planned here, in the kit
        try:
            self._handle = _kit.voxsift_kit_listen_open_steps(address.encode("utf-8"), seconds, ctypes.byref(options),
                                                              wav, why, len(why))
        finally:
            _end_call()
        if not self._handle:
            raise _refusal(why.value.decode("utf-8", "replace"))
        self.address = _text(_kit.voxsift_kit_listen_address, self._handle)
        self.calls = _kit.voxsift_kit_listen_calls(self._handle)

    def next(self, timeout_ms):
        """(port, values) of the oldest frame, None when none came in time, StopIteration
        once every call has ended and its frames were taken."""
        values = numpy.empty(self._width, dtype=numpy.float64)
        port = ctypes.c_ushort(0)
        got = _kit.voxsift_kit_listen_next(self._handle, values.ctypes.data, ctypes.byref(port), timeout_ms)
        if got < 0:
            raise StopIteration
        return (port.value, values) if got else None

    def dropped(self):
        return _kit.voxsift_kit_listen_dropped(self._handle)

    def close(self):
        """Ends the calls, completes their WAV files and frees the ports."""
        handle, self._handle = self._handle, None
        if not handle:
            return
        why = ctypes.create_string_buffer(512)
        if not _kit.voxsift_kit_listen_close(handle, why, len(why)):
            raise OSError(why.value.decode("utf-8", "replace"))

    def __del__(self):
        try:
            self.close()
        except Exception:  # at interpreter exit the library may be gone already
            pass


# What the kit says after "could not bind a UDP socket to ADDR:PORT: ".
_BIND_REASONS = {
    "address in use": errno.EADDRINUSE,
    "not an address of this machine": errno.EADDRNOTAVAIL,
    "permission denied": errno.EACCES,
}


def _refusal(sentence):
    """OSError for why the kit could not listen, with the errno of a failed bind."""
    for reason, code in _BIND_REASONS.items():
        if sentence.endswith(": " + reason):
            return OSError(code, sentence)
    return OSError(sentence)
