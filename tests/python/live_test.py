"""Features as the audio arrives: voxsift.listen against the tool, its clean close, and
voxsift.analyze_stream against `voxsift analyze --raw`."""

import errno
import io
import os
import socket
import struct
import subprocess
import threading

import numpy
import pytest

import voxsift

SOURCE = os.environ["VARNEL_SOURCE_DIR"]
TOOL = os.environ["VOXSIFT_TOOL"]
EXAMPLE_PCM = voxsift.load_wav(os.path.join(SOURCE, "examples", "chirp_vowels.wav")).tobytes()


@pytest.fixture
def shared_cache(tmp_path, monkeypatch):
    # The tool and the package read the same measured plans, so both give the same bits.
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path / "cache"))
    return tmp_path


def port_of(listening):
    return int(listening.address.rsplit(":", 1)[1])


class Sender:
    """A plain RTP sender of 20 ms PCMU packets whose payloads tell them apart."""

    def __init__(self, port):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.target = ("127.0.0.1", port)

    def send(self, first, count):
        for s in range(first, first + count):
            payload = bytes((s * 13 + i) % 256 for i in range(160))
            self.socket.sendto(struct.pack("!BBHII", 0x80, 0, s, s * 160, 0x1234abcd) + payload, self.target)

    def close(self):
        self.socket.close()


def tool_features(arguments):
    out = subprocess.run([TOOL, "analyze"] + arguments + ["-o", "-", "--format", "npy"], check=True,
                         capture_output=True, timeout=60).stdout
    return numpy.load(io.BytesIO(out))


def port_is_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.bind(("127.0.0.1", port))
        except OSError:
            return False
    return True


def prime_plans():
    """The tool measures the plans of 20 ms frames and keeps them: the package takes them when
    it listens, so the tool's analysis and the package's give the same bits."""
    tool_features([os.path.join(SOURCE, "examples", "chirp_vowels.wav")])


def test_listen_yields_the_tools_frames_as_they_arrive(shared_cache):
    prime_plans()
    wav = shared_cache / "call.wav"
    frames = []
    # The call's time bounds the test: a frame that never came ends the iteration.
    with voxsift.listen("127.0.0.1:0", seconds=30, features=20, frame_ms=20, wav=wav) as listening:
        sender = Sender(port_of(listening))
        # Each packet completes a frame: its values come without waiting for the next one.
        for first, count in [(1, 10), (11, 5)]:
            sender.send(first, count)
            frames += [next(listening) for _ in range(count)]
        sender.close()
    assert all(f.dtype == numpy.float64 and f.shape == (20,) for f in frames)
    # The last frame ends exactly at the end of the audio, which analyze leaves out.
    expected = tool_features([str(wav)])
    assert expected.shape == (14, 20)
    assert numpy.array_equal(numpy.array(frames[:14]), expected)


def test_listen_gives_the_frames_the_tools_listen_writes(shared_cache):
    prime_plans()
    # The tool listens to a call and writes its lines; the package then listens to the same packets.
    tool = subprocess.Popen([TOOL, "listen", "127.0.0.1:0", "--seconds", "600"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    said = tool.stderr.readline().decode()
    assert "listening on 127.0.0.1:" in said, said
    port = int(said.split("listening on 127.0.0.1:")[1].split(" ")[0])
    sender = Sender(port)
    sender.send(100, 12)
    lines = [tool.stdout.readline() for _ in range(12)]
    tool.terminate()
    tool.communicate(timeout=60)
    sender.close()
    with voxsift.listen("127.0.0.1:0", seconds=30) as listening:
        sender = Sender(port_of(listening))
        sender.send(100, 12)
        frames = [next(listening) for _ in range(12)]
        sender.close()
    assert b"".join(lines) == b"".join(
        (",".join(_g17(v) for v in frame) + "\n").encode() for frame in frames)


def _g17(value):
    return "%.17g" % value


def test_listen_to_a_range_yields_each_calls_frames_with_its_port(shared_cache):
    prime_plans()
    first = free_block(3)
    folder = shared_cache / "calls"
    got = {}
    with voxsift.listen("127.0.0.1:%d-%d" % (first, first + 2), seconds=30, wav=folder) as listening:
        assert listening.calls == 3 and port_of(listening) == first
        for i, port in enumerate((first, first + 2)):
            sender = Sender(port)
            sender.send(1000 * (i + 1), 5)
            sender.close()
        while sum(len(v) for v in got.values()) < 10:
            port, values = next(listening)
            got.setdefault(port, []).append(values)
    assert sorted(got) == [first, first + 2]
    assert sorted(os.listdir(folder)) == ["%d.wav" % first, "%d.wav" % (first + 2)]
    for port in got:
        expected = tool_features([str(folder / ("%d.wav" % port))])
        assert numpy.array_equal(numpy.array(got[port][:4]), expected)
    for port in range(first, first + 3):
        assert port_is_free(port)


def free_block(count):
    for base in range(23000, 40000, count):
        if all(port_is_free(base + i) for i in range(count)):
            return base
    pytest.skip("no free block of ports")


def test_the_frames_end_when_the_call_ends_by_itself(shared_cache):
    wav = shared_cache / "call.wav"
    with voxsift.listen("127.0.0.1:0", seconds=1, wav=wav) as listening:
        sender = Sender(port_of(listening))
        sender.send(1, 3)
        sender.close()
        frames = list(listening)  # ends after the second, when the call's time is up
    assert len(frames) == 3
    assert voxsift.load_wav(wav).size == 3 * 160


@pytest.mark.parametrize("how", ["close", "with"])
def test_ending_the_iterator_ends_the_listening_and_frees_the_port(how):
    listening = voxsift.listen("127.0.0.1:0", seconds=600)
    port = port_of(listening)
    assert not port_is_free(port)
    if how == "close":
        listening.close()
    else:
        with listening:
            pass
    assert port_is_free(port)
    with pytest.raises(StopIteration):
        next(listening)


def test_listen_refusals_raise_os_error_with_the_reason():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as holder:
        holder.bind(("127.0.0.1", 0))
        busy = "127.0.0.1:%d" % holder.getsockname()[1]
        cases = [
            ("nosuchhost.invalid:5004", None,
             "'nosuchhost.invalid' is not an IPv4 or IPv6 address, nor a name this machine resolves"),
            ("127.0.0.1", None, "'127.0.0.1' is not ADDR:PORT"),
            (busy, errno.EADDRINUSE, "could not bind a UDP socket to %s: address in use" % busy),
        ]
        for address, code, reason in cases:
            with pytest.raises(OSError) as raised:
                voxsift.listen(address, seconds=1)
            assert raised.value.errno == code, address
            assert str(raised.value).endswith(reason), address


@pytest.mark.parametrize("features,frame_ms", [(20, 20), (13, 25)])
def test_analyze_stream_yields_the_tools_frames_as_the_bytes_arrive(shared_cache, features, frame_ms):
    raw = shared_cache / "example.raw"
    raw.write_bytes(EXAMPLE_PCM)
    expected = tool_features(["--raw", str(raw), "--features", str(features), "--frame-ms", str(frame_ms)])
    half = len(EXAMPLE_PCM) // 2 + 3
    reader, writer = os.pipe()
    first_frame = threading.Event()

    def write():
        with os.fdopen(writer, "wb") as pipe:
            pipe.write(EXAMPLE_PCM[:half])
            pipe.flush()
            # The rest only once a frame of the first part came out: nothing waits for the end.
            first_frame.wait(60)
            pipe.write(EXAMPLE_PCM[half:])

    writing = threading.Thread(target=write)
    writing.start()
    try:
        with os.fdopen(reader, "rb") as pipe, voxsift.analyze_stream(pipe, features, frame_ms) as frames:
            got = []
            for values in frames:
                got.append(values)
                first_frame.set()
    finally:
        first_frame.set()
        writing.join()
    assert numpy.array_equal(numpy.array(got), expected)
    assert numpy.array_equal(numpy.array(list(voxsift.analyze_stream(io.BytesIO(EXAMPLE_PCM), features, frame_ms))),
                             expected)


def _running_reference(rows, window=600):
    """Row t over the mean and population deviation of rows max(0, t - window + 1) .. t."""
    out = numpy.empty_like(rows)
    for t in range(len(rows)):
        part = rows[max(0, t + 1 - window) : t + 1]
        constant = (part == part[-1]).all(axis=0)
        deviation = numpy.where(constant, 0.0, part.std(axis=0))
        out[t] = numpy.where(constant, 0.0, (rows[t] - part.mean(axis=0)) / numpy.where(deviation == 0, 1.0, deviation))
    return out


LIVE_STEPS = [
    ({"mfcc": 13, "lifter": 22, "deltas": 2}, ["--mfcc", "13", "--lifter", "22", "--deltas", "2"]),
    ({"deltas": 1, "cmvn": True}, ["--deltas", "1", "--cmvn"]),
]


@pytest.mark.parametrize("steps,arguments", LIVE_STEPS)
def test_listen_takes_the_steps_as_the_tools_listen(shared_cache, steps, arguments):
    prime_plans()
    # A call of a second: ten packets, then one past the end of its buffer, which ends it.
    tool = subprocess.Popen([TOOL, "listen", "127.0.0.1:0", "--seconds", "1"] + arguments, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    said = tool.stderr.readline().decode()
    assert "listening on 127.0.0.1:" in said, said
    sender = Sender(int(said.split("listening on 127.0.0.1:")[1].split(" ")[0]))
    sender.send(1, 10)
    sender.send(51, 1)
    lines = tool.communicate(timeout=60)[0]
    sender.close()
    wav = shared_cache / "call.wav"
    with voxsift.listen("127.0.0.1:0", seconds=1, wav=wav, **steps) as listening:
        sender = Sender(port_of(listening))
        sender.send(1, 10)
        sender.send(51, 1)
        frames = list(listening)
        sender.close()
    assert len(frames) == 50
    assert lines == b"".join((",".join(_g17(v) for v in frame) + "\n").encode() for frame in frames)
    if steps.get("cmvn"):
        # One more sample: analyze then takes the last frame too, as the call did.
        plain = voxsift.analyze(voxsift.load_wav(wav).tobytes() + b"\0\0", deltas=steps["deltas"])
        assert numpy.allclose(numpy.array(frames), _running_reference(plain), rtol=1e-12, atol=1e-12)


@pytest.mark.parametrize("steps,arguments", LIVE_STEPS)
def test_analyze_stream_takes_the_steps_as_analyze_raw(shared_cache, steps, arguments):
    raw = shared_cache / "example.raw"
    raw.write_bytes(EXAMPLE_PCM)
    expected = tool_features(["--raw", str(raw)] + arguments)
    got = numpy.array(list(voxsift.analyze_stream(io.BytesIO(EXAMPLE_PCM), **steps)))
    assert numpy.array_equal(got, expected)
