"""The Python package against the tool and against its own promises."""

import os
import struct
import subprocess

import numpy
import pytest

import voxsift

EXAMPLE = os.path.join(os.environ["VARNEL_SOURCE_DIR"], "examples", "chirp_vowels.wav")
TOOL = os.environ["VOXSIFT_TOOL"]


def wav_bytes(tag=1, channels=1, rate=8000, bits=16, data=b"\0\0" * 100, declared=None):
    """A RIFF WAVE file with the given format chunk and data."""
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    size = len(data) if declared is None else declared
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", size) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


@pytest.fixture
def shared_cache(tmp_path, monkeypatch):
    # The tool and the package read the same measured plans, so both give the same bits.
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path / "cache"))
    return tmp_path


@pytest.mark.parametrize("features,frame_ms", [(20, 20), (13, 25), (40, 10)])
def test_analyze_equals_the_tool(shared_cache, features, frame_ms):
    out = shared_cache / "tool.npy"
    subprocess.run([TOOL, "analyze", EXAMPLE, "--features", str(features), "--frame-ms", str(frame_ms),
                    "-o", str(out)], check=True)
    expected = numpy.load(out)
    samples = voxsift.load_wav(EXAMPLE)
    from_array = voxsift.analyze(samples, features=features, frame_ms=frame_ms)
    from_bytes = voxsift.analyze(samples.astype("<i2").tobytes(), features=features, frame_ms=frame_ms)
    assert from_array.dtype == numpy.float64
    assert from_array.shape == expected.shape
    assert numpy.array_equal(from_array, expected)
    assert numpy.array_equal(from_bytes, expected)


@pytest.mark.parametrize("count,frames", [(161, 1), (320, 1), (321, 2), (4000, 24)])
def test_analyze_counts_frames_as_the_library(count, frames):
    samples = numpy.arange(count, dtype=numpy.int16)
    assert voxsift.analyze(samples).shape == (frames, 20)


@pytest.mark.parametrize("samples", [numpy.array([0, 1, -1, 32767, -32768], dtype=numpy.int16),
                                     numpy.random.default_rng(7).integers(-32768, 32768, 8001).astype(numpy.int16)],
                         ids=["extremes", "noise"])
def test_save_and_load_round_trip(tmp_path, samples):
    path = tmp_path / "round.wav"
    voxsift.save_wav(path, samples)
    assert voxsift.check_wav(path) == 0
    loaded = voxsift.load_wav(str(path))
    assert loaded.dtype == numpy.int16
    assert numpy.array_equal(loaded, samples)
    voxsift.save_wav(path, samples.tobytes())
    assert numpy.array_equal(voxsift.load_wav(path), samples)


@pytest.mark.parametrize("name,content,code", [
    ("good", wav_bytes(), 0),
    ("missing", None, 1),
    ("not_riff", b"hello, this is no WAV file at all", 1),
    ("empty_data", wav_bytes(data=b""), 1),
    ("eight_bits", wav_bytes(bits=8, data=b"\x80" * 100), 2),
    ("stereo", wav_bytes(channels=2), 3),
    ("float", wav_bytes(tag=3, bits=32, data=b"\0" * 400), 2),
    ("alaw", wav_bytes(tag=6), 4),
    ("wideband", wav_bytes(rate=16000), 5),
], ids=lambda value: value if isinstance(value, str) else "")
def test_check_wav_codes(tmp_path, name, content, code):
    path = tmp_path / (name + ".wav")
    if content is not None:
        path.write_bytes(content)
    assert voxsift.check_wav(path) == code


SHORT = numpy.zeros(160, dtype=numpy.int16)
GOOD = numpy.zeros(400, dtype=numpy.int16)


@pytest.mark.parametrize("name,call,reason", [
    ("list", lambda: voxsift.analyze([1, 2, 3]), "int16 numpy array or bytes"),
    ("float_array", lambda: voxsift.analyze(GOOD.astype(numpy.float32)), "must be int16"),
    ("two_channels", lambda: voxsift.analyze(GOOD.reshape(200, 2)), "one-dimensional"),
    ("odd_bytes", lambda: voxsift.analyze(b"\0" * 641), "whole number of 16-bit samples"),
    ("too_short", lambda: voxsift.analyze(SHORT), "too short"),
    ("too_short_bytes", lambda: voxsift.analyze(b"\0" * 320), "too short"),
    ("zero_features", lambda: voxsift.analyze(GOOD, features=0), "features must be between"),
    ("float_features", lambda: voxsift.analyze(GOOD, features=2.5), "features must be a whole number"),
    ("bool_frame", lambda: voxsift.analyze(GOOD, frame_ms=True), "frame_ms must be a whole number"),
    ("negative_frame", lambda: voxsift.analyze(GOOD, frame_ms=-20), "frame_ms must be between"),
    ("huge_frame", lambda: voxsift.analyze(GOOD, frame_ms=1 << 26), "frame_ms must be between"),
    ("save_nothing", lambda: voxsift.save_wav("x.wav", numpy.zeros(0, dtype=numpy.int16)), "nothing to save"),
    ("save_floats", lambda: voxsift.save_wav("x.wav", GOOD.astype(float)), "must be int16"),
    ("path_number", lambda: voxsift.check_wav(42), "path must be"),
    ("path_empty", lambda: voxsift.load_wav(""), "non-empty"),
    ("path_nul", lambda: voxsift.save_wav("a\0b.wav", GOOD), "without NUL"),
], ids=lambda value: value if isinstance(value, str) else "")
def test_bad_arguments_raise_value_error(name, call, reason):
    with pytest.raises(ValueError, match=reason):
        call()


@pytest.mark.parametrize("name,content,error,reason", [
    ("missing", None, FileNotFoundError, "No such file"),
    ("not_riff", b"no WAV", OSError, "not a readable WAV file"),
    ("wideband", wav_bytes(rate=16000), OSError, "sample rate other than 8000 Hz"),
    ("stereo", wav_bytes(channels=2), OSError, "more than one channel"),
    ("damaged", wav_bytes(data=b"\0" * 100, declared=1000), OSError, "could not be read"),
], ids=lambda value: value if isinstance(value, str) else "")
def test_load_failures_raise_os_error(tmp_path, name, content, error, reason):
    path = tmp_path / (name + ".wav")
    if content is not None:
        path.write_bytes(content)
    with pytest.raises(error, match=reason):
        voxsift.load_wav(path)


@pytest.mark.parametrize("where", ["missing_folder/out.wav", "."])
def test_save_failures_raise_os_error(tmp_path, where):
    with pytest.raises(OSError, match="cannot write"):
        voxsift.save_wav(tmp_path / where, GOOD)


def test_version_is_the_project_version():
    result = subprocess.run([TOOL, "--version"], check=True, capture_output=True, text=True)
    assert voxsift.__version__
    assert voxsift.__version__ in result.stdout
