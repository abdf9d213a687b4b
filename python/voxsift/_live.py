"""Features as the audio arrives: of RTP calls and of a stream of raw PCM, analysed in this
process through the host kit."""

import os
import time

from . import _analysis, _arguments, _native


class Frames:
    """The frames of a source as they come, each a float64 array of `features` values (or of
    the columns its steps make).

    An iterator and a context manager: closing it, or leaving its `with` block, ends the
    source (for listen, the listening)."""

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
    """The frames of RTP calls as the kit analyses them in this process; `address` is where
    it listens (the first port of a range), with the port the system chose for port 0, and
    `calls` how many calls (ports) it listens to."""

    # How long one wait for a frame lasts, so that Ctrl-C reaches Python between waits.
    _WAIT_MS = 200

    def __init__(self, calls, many):
        self._calls = calls
        self._many = many
        self.address = calls.address
        self.calls = calls.calls
        super().__init__(self._frames(), self._stop)

    def _frames(self):
        while True:
            try:
                got = self._calls.next(self._WAIT_MS)
            except StopIteration:  # every call has ended: so do the frames
                return
            if got is not None:
                yield got if self._many else got[1]

    def dropped(self):
        """Frames not kept because those before them had not been taken."""
        return self._calls.dropped()

    def _stop(self):
        """Ends the calls, completes their WAV files and frees the ports."""
        self._calls.close()


def listen(address, seconds=60, features=20, frame_ms=20, wav=None, *, mfcc=0, lifter=0, deltas=0, cmvn=False):
    """Listens on address ("127.0.0.1:5004", "[::]:5004"; port 0 picks one) for an RTP
    call's PCMU or PCMA audio, at most `seconds` long, and yields each frame's features as
    soon as its audio has arrived: a float64 array of `features` values, the tool's own to
    the last bit. With wav, the call's audio is saved there too, written as it comes.

    ADDR:FIRST-LAST listens to a call on each port of the range and yields (port, values);
    wav is then a folder, which receives PORT.wav for each call that sent audio.

    The steps past the log mel values as voxsift listen takes them, the tool's values to the
    last bit: mfcc=N cepstra (lifter=L weighs them) with the frame; deltas=1 or 2 appends
    the deltas, so a frame waits for the 2 or 4 frames after it, and when a call ends by
    itself (its seconds, a full buffer) its last frames come with the last frame standing
    in for those beyond it: a whole call's frames are analyze_file(wav, deltas=...)'s but
    for a last frame that ends exactly at the end of the audio. cmvn=True is the running
    normalisation, not analyze's over the whole input: frame t less the mean of its call's
    frames max(0, t - 599) .. t, divided by their population standard deviation (a column
    that does not change over them is 0); no frame waits for it. Closing the iterator ends
    the calls at once: frames still held back for their deltas are not given then.

    Returns a Frames iterator; closing it ends the listening and frees the ports. OSError
    when it cannot listen there (a busy port: errno EADDRINUSE); ValueError for steps that
    do not go together."""
    features, frame_ms = _analysis.settings(features, frame_ms, 2)
    o = _analysis.options(features, frame_ms, mfcc, lifter, deltas, cmvn)
    seconds = _arguments.count("seconds", seconds, _native.option_range("seconds")[1])
    if not isinstance(address, str):
        raise ValueError("address must be a str as \"127.0.0.1:5004\", not %s" % type(address).__name__)
    many = _is_range(address)
    folder = None
    if wav is not None:
        folder = _arguments.path(wav)
        if many:
            os.makedirs(folder, exist_ok=True)
    calls = _native.LiveCalls(address, seconds, o, folder)
    return Listening(calls, many)


def _is_range(address):
    """ADDR:FIRST-LAST: a dash in the port part."""
    port = address.rsplit(":", 1)[-1]
    return "-" in port and "]" not in port


def _stream_frames(read, o):
    pushed = _native.PushedFrames(o)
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


def analyze_stream(stream, features=20, frame_ms=20, *, mfcc=0, lifter=0, deltas=0, cmvn=False):
    """Yields the features of a binary stream of raw 16-bit little-endian 8000 Hz mono PCM
    (a pipe, a socket's file, a file) frame by frame as its bytes arrive, as
    `voxsift analyze --raw -` writes them: a frame counts once at least one byte follows it.

    The steps as that command takes them, its values to the last bit: mfcc and lifter with
    each frame; with deltas=1 or 2 a frame comes once the 2 or 4 frames after it have (the
    last ones at the stream's end); cmvn=True is analyze's normalisation over the whole
    input, so every frame then comes at the stream's end (for one that never ends, listen's
    running normalisation is the live one). Returns a Frames iterator; the stream stays the
    caller's. ValueError for steps that do not go together."""
    features, frame_ms = _analysis.settings(features, frame_ms, 2)
    o = _analysis.options(features, frame_ms, mfcc, lifter, deltas, cmvn)
    read = getattr(stream, "read1", None) or getattr(stream, "read", None)
    if read is None:
        raise ValueError("stream must have a read method, not %s" % type(stream).__name__)
    return Frames(_stream_frames(read, o))
