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


def test_listen_yields_the_tools_frames_as_they_arrive(shared_cache):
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
        process = listening._process
    assert process.returncode is not None
    assert all(f.dtype == numpy.float64 and f.shape == (20,) for f in frames)
    # The last frame ends exactly at the end of the audio, which analyze leaves out.
    expected = tool_features([str(wav)])
    assert expected.shape == (14, 20)
    assert numpy.array_equal(numpy.array(frames[:14]), expected)


@pytest.mark.parametrize("how", ["close", "with"])
def test_ending_the_iterator_ends_the_tool_and_frees_the_port(how):
    listening = voxsift.listen("127.0.0.1:0", seconds=600)
    port = port_of(listening)
    assert not port_is_free(port)
    if how == "close":
        listening.close()
    else:
        with listening:
            pass
    assert listening._process.returncode is not None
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


def test_listen_names_the_tool_when_it_is_missing(monkeypatch, tmp_path):
    monkeypatch.setattr(voxsift._live, "TOOL_DIRS", [str(tmp_path)])
    monkeypatch.setenv("PATH", str(tmp_path))
    with pytest.raises(FileNotFoundError, match="voxsift, the tool that listen runs, was not found .looked at %s, "
                       "the PATH" % os.path.join(str(tmp_path), "voxsift")):
        voxsift.listen("127.0.0.1:0", seconds=1)


def test_listen_runs_the_tool_on_the_path_when_none_is_beside_the_package(monkeypatch, tmp_path):
    monkeypatch.setattr(voxsift._live, "TOOL_DIRS", [str(tmp_path)])
    monkeypatch.setenv("PATH", os.pathsep.join([str(tmp_path), os.path.dirname(TOOL)]))
    with voxsift.listen("127.0.0.1:0", seconds=600) as listening:
        assert not port_is_free(port_of(listening))
        assert os.path.samefile(listening._process.args[0], TOOL)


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
