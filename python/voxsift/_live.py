"""Features as the audio arrives: of an RTP call through the voxsift tool's listen
command, and of a stream of raw PCM through the library."""

import errno
import os
import shutil
import subprocess
import time

import numpy

from . import _analysis, _arguments, _native
from ._config import TOOL_DIRS, TOOL_NAME

# What the tool says after "could not bind a UDP socket to ADDR:PORT: ".
_BIND_REASONS = {
    "address in use": errno.EADDRINUSE,
    "not an address of this machine": errno.EADDRNOTAVAIL,
    "permission denied": errno.EACCES,
}
# After the end was asked for, the tool finishes within this (it has a frame or two to write).
_END_SECONDS = 30


class Frames:
    """The frames of a source as they come, each a float64 array of `features` values.

    An iterator and a context manager: closing it, or leaving its `with` block, ends the
    source (for listen, the listening and the tool's process)."""

    def __init__(self, frames, end=None):
        self._frames = frames
        self._end = end

    def __iter__(self):
        return self

    def __next__(self):
        return next(self._frames)

    def close(self):
        self._frames.close()
        end, self._end = self._end, None
        if end is not None:
            end()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:  # at interpreter exit what close needs may be gone already
            pass


class Listening(Frames):
    """The frames of an RTP call as `voxsift listen` writes them; `address` is where it
    listens, with the port the system chose for port 0."""

    def __init__(self, process, address):
        self._process = process
        self._ended = False
        self.address = address
        super().__init__(self._lines(), self._stop)

    def _lines(self):
        for line in self._process.stdout:
            yield numpy.array([float(value) for value in line.split(b",")], dtype=numpy.float64)
        # The call ended by itself (its time or its buffer): a failure raises what the tool said.
        _, errors = self._process.communicate()
        self._ended = True
        if self._process.returncode != 0:
            raise OSError(_last_sentence(errors))

    def _stop(self):
        """Ends the tool as Ctrl-C does, so its --wav file is complete, and waits for it."""
        if self._ended:
            return
        self._ended = True
        if self._process.poll() is None:
            self._process.terminate()
        try:
            self._process.communicate(timeout=_END_SECONDS)
        except subprocess.TimeoutExpired:
            self._process.kill()
            self._process.communicate()


def _last_sentence(errors):
    lines = [line for line in errors.decode("utf-8", "replace").splitlines() if line.startswith("voxsift: ")]
    return lines[-1][len("voxsift: "):] if lines else "voxsift listen failed"


def _refusal(sentence):
    """OSError for why the tool could not listen, with the errno of a failed bind."""
    for reason, code in _BIND_REASONS.items():
        if sentence.endswith(": " + reason):
            return OSError(code, sentence)
    return OSError(sentence)


def _tool():
    here = os.path.dirname(os.path.abspath(__file__))
    tried = []
    for folder in TOOL_DIRS:
        candidate = os.path.normpath(os.path.join(here, folder, TOOL_NAME))
        tried.append(candidate)
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    # A package installed by pip carries no tool: one on the PATH serves.
    found = shutil.which(TOOL_NAME)
    if found:
        return found
    tried.append("the PATH")
    raise FileNotFoundError(errno.ENOENT, "voxsift: %s, the tool that listen runs, was not found (looked at %s): "
                            "build or install it with the package, or put it on the PATH" % (TOOL_NAME, ", ".join(tried)))


def listen(address, seconds=60, features=20, frame_ms=20, wav=None):
    """Listens on address ("127.0.0.1:5004", "[::]:5004"; port 0 picks one) for an RTP
    call's PCMU or PCMA audio, at most `seconds` long, and yields each frame's features as
    soon as its audio has arrived: a float64 array of `features` values, the tool's own to
    the last bit. With wav, the call's audio is saved there too when the listening ends.

    Returns a Frames iterator; closing it ends the listening and frees the port. OSError
    when the tool cannot listen there (a busy port: errno EADDRINUSE) or is missing."""
    features, frame_ms = _analysis.settings(features, frame_ms, 2)
    seconds = _arguments.count("seconds", seconds, _native.option_range("seconds")[1])
    if not isinstance(address, str):
        raise ValueError("address must be a str as \"127.0.0.1:5004\", not %s" % type(address).__name__)
    arguments = [_tool(), "listen", address, "--seconds", str(seconds), "--features", str(features),
                 "--frame-ms", str(frame_ms), "-o", "-"]
    if wav is not None:
        arguments += ["--wav", os.fsdecode(_arguments.path(wav))]
    process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # Its first line says where it listens, or why it cannot; its warnings the package gave already.
    said = b""
    for line in process.stderr:
        text = line.decode("utf-8", "replace").rstrip("\n")
        if text.startswith("voxsift: listening on "):
            return Listening(process, text[len("voxsift: listening on "):].rsplit(" for ", 1)[0])
        said += line
    process.communicate()
    raise _refusal(_last_sentence(said))


def _stream_frames(read, features, frame_ms):
    pushed = _native.PushedFrames(features, frame_ms)
    try:
        while True:
            chunk = read(1 << 16)
            if chunk is None:  # a non-blocking stream with nothing yet
                time.sleep(0.001)
                continue
            if not isinstance(chunk, (bytes, bytearray, memoryview)):
                raise ValueError("stream must be binary, its read gave %s" % type(chunk).__name__)
            if not chunk:
                yield from pushed.end()
                return
            # The frames that have a byte after them, as the tool takes them; the rest waits.
            yield from pushed.push(chunk)
    finally:
        pushed.close()


def analyze_stream(stream, features=20, frame_ms=20):
    """Yields the features of a binary stream of raw 16-bit little-endian 8000 Hz mono PCM
    (a pipe, a socket's file, a file) frame by frame as its bytes arrive, as
    `voxsift analyze --raw -` writes them: a frame counts once at least one byte follows it.
    Returns a Frames iterator; the stream stays the caller's."""
    features, frame_ms = _analysis.settings(features, frame_ms, 2)
    read = getattr(stream, "read1", None) or getattr(stream, "read", None)
    if read is None:
        raise ValueError("stream must have a read method, not %s" % type(stream).__name__)
    return Frames(_stream_frames(read, features, frame_ms))
