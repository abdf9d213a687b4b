"""The Python package against the tool and against its own promises."""

import array
import os
import struct
import subprocess
import sys
import tracemalloc
import warnings
import wave

import numpy
import pytest

import voxsift

SOURCE = os.environ["VARNEL_SOURCE_DIR"]
EXAMPLE = os.path.join(SOURCE, "examples", "chirp_vowels.wav")
TOOL = os.environ["VOXSIFT_TOOL"]


def wav_bytes(tag=1, channels=1, rate=8000, bits=16, data=b"\0\0" * 100, declared=None, before=b""):
    """A RIFF WAVE file with the given format chunk and data; `before` goes ahead of the format chunk."""
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    size = len(data) if declared is None else declared
    body = b"WAVE" + before + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", size) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def make_file(path, content):
    """content None leaves no file, "fifo" makes a named pipe, bytes a file of them."""
    if content == "fifo":
        os.mkfifo(path)
    elif content is not None:
        path.write_bytes(content)
    return path


def tool_check(path):
    return subprocess.run([TOOL, "check", str(path)], capture_output=True, timeout=60).returncode


def cases(names, rows):
    """A table of cases, each named by its first value."""
    return pytest.mark.parametrize(names, rows, ids=[row[0] for row in rows])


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


EXAMPLE_PCM = voxsift.load_wav(EXAMPLE).tobytes()
# Cut one byte past a whole number of frames of 20 and of 25 ms: the odd byte present
# decides whether the last frame counts.
DAMAGED = wav_bytes(data=EXAMPLE_PCM[:80 * 320 + 1], declared=len(EXAMPLE_PCM))


@cases("name,content,features,frame_ms", [
    ("whole", None, 20, 20),
    ("whole_narrow_filters", None, 100, 20),
    ("damaged", DAMAGED, 20, 20),
    ("damaged_narrow_filters", DAMAGED, 13, 2),
    ("damaged_25_ms", DAMAGED, 13, 25),
])
def test_analyze_file_equals_the_tool_with_its_warnings(shared_cache, name, content, features, frame_ms):
    path = EXAMPLE if content is None else str(make_file(shared_cache / (name + ".wav"), content))
    out = shared_cache / "tool.npy"
    tool = subprocess.run([TOOL, "analyze", path, "--features", str(features), "--frame-ms", str(frame_ms),
                           "-o", str(out)], check=True, capture_output=True, text=True)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        features_of_file = voxsift.analyze_file(path, features=features, frame_ms=frame_ms)
    assert numpy.array_equal(features_of_file, numpy.load(out))
    assert ["voxsift: warning: %s" % w.message for w in caught] == tool.stderr.splitlines()
    assert all(w.filename == __file__ for w in caught)  # the warning names the caller's line


def stereo_wav(path, rate=16000, seconds=1.5):
    """A stereo 16-bit WAV file of another rate, which only --convert takes."""
    samples = numpy.random.default_rng(5).integers(-20000, 20000, (int(rate * seconds), 2)).astype("<i2")
    with wave.open(str(path), "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(samples.tobytes())
    return path


STEPS = [
    ("cepstra", ["--mfcc", "13"], dict(mfcc=13)),
    ("liftered_cepstra_with_deltas", ["--mfcc", "20", "--lifter", "22", "--deltas", "2"],
     dict(mfcc=20, lifter=22, deltas=2)),
    ("normalised_log_mel_with_deltas", ["--deltas", "1", "--cmvn"], dict(deltas=1, cmvn=True)),
    ("all", ["--mfcc", "13", "--lifter", "7.5", "--deltas", "2", "--cmvn"], dict(mfcc=13, lifter=7.5, deltas=2,
                                                                                 cmvn=True)),
]


@cases("name,arguments,steps", STEPS)
def test_the_steps_give_the_tools_values(shared_cache, name, arguments, steps):
    out = shared_cache / "tool.npy"
    subprocess.run([TOOL, "analyze", EXAMPLE, "-o", str(out)] + arguments, check=True)
    expected = numpy.load(out)
    assert numpy.array_equal(voxsift.analyze_file(EXAMPLE, **steps), expected)
    assert numpy.array_equal(voxsift.analyze(voxsift.load_wav(EXAMPLE), **steps), expected)


def test_analyze_file_converts_as_the_tool(shared_cache):
    path = stereo_wav(shared_cache / "wide.wav")
    out = shared_cache / "tool.npy"
    subprocess.run([TOOL, "analyze", "--convert", str(path), "--mfcc", "13", "-o", str(out)], check=True)
    assert numpy.array_equal(voxsift.analyze_file(path, mfcc=13, convert=True), numpy.load(out))
    # 8000 Hz mono 16-bit PCM passes the conversion unchanged.
    assert numpy.array_equal(voxsift.analyze_file(EXAMPLE, convert=True), voxsift.analyze_file(EXAMPLE))
    with pytest.raises(OSError, match="more than one channel; convert=True reads it"):
        voxsift.analyze_file(path)
    with pytest.raises(OSError, match="could not be read as audio"):
        voxsift.analyze_file(make_file(shared_cache / "text.wav", b"not audio at all"), convert=True)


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


@cases("name,content,code", [
    ("good", wav_bytes(), 0),
    ("missing", None, 1),
    ("fifo", "fifo", 1),
    ("not_riff", b"hello, this is no WAV file at all", 1),
    ("empty_data", wav_bytes(data=b""), 1),
    ("eight_bits", wav_bytes(bits=8, data=b"\x80" * 100), 2),
    ("stereo", wav_bytes(channels=2), 3),
    ("float", wav_bytes(tag=3, bits=32, data=b"\0" * 400), 2),
    ("alaw", wav_bytes(tag=6), 4),
    ("wideband", wav_bytes(rate=16000), 5),
    ("damaged", wav_bytes(data=b"\0" * 100, declared=1000), 6),
    ("damaged_nothing_present", wav_bytes(data=b"", declared=1000), 6),
])
def test_check_wav_codes_are_the_tools(tmp_path, name, content, code):
    path = make_file(tmp_path / (name + ".wav"), content)
    assert voxsift.check_wav(path) == code
    assert tool_check(path) == code


FACTS_CASES = [
    ("good", wav_bytes(data=b"\0" * 1600), (8000, 1, 16, 1, 0.1, 0.1, "ok", 0, "")),
    ("damaged", wav_bytes(data=b"\0" * 1600, declared=16000),
     (8000, 1, 16, 1, 1.0, 0.1, "damaged", 6, "declares 1.00 s of audio, holds 0.10 s")),
    ("chunks_before_the_format", wav_bytes(data=b"\0" * 1600, declared=32000, before=b"LIST\3\0\0\0abc\0"),
     (8000, 1, 16, 1, 2.0, 0.1, "damaged", 6, "declares 2.00 s of audio, holds 0.10 s")),
    ("stereo", wav_bytes(channels=2, data=b"\0" * 16000), (8000, 2, 16, 1, 0.5, 0.5, "refused", 3,
                                                           "more than one channel")),
    ("extensible", wav_bytes(tag=0xFFFE, data=b"\0" * 800), (8000, 1, 16, 0xFFFE, 0.05, 0.05, "refused", 4,
                                                             "not PCM")),
    ("empty_data", wav_bytes(data=b""), (8000, 1, 16, 1, 0.0, 0.0, "refused", 1,
                                         "not a readable WAV file with samples")),
    ("data_before_the_format", b"RIFF\x0c\0\0\0WAVEdata\0\0\0\0",
     (None, None, None, None, None, None, "refused", 1, "not a readable WAV file with samples")),
]


@cases("name,content,facts", FACTS_CASES)
def test_inspect_wav_gives_the_facts_and_the_tools_verdict(tmp_path, name, content, facts):
    path = make_file(tmp_path / (name + ".wav"), content)
    info = voxsift.inspect_wav(path)
    assert isinstance(info, voxsift.WavInfo)
    assert tuple(info) == facts
    assert tool_check(path) == info.code


SHORT = numpy.zeros(160, dtype=numpy.int16)
GOOD = numpy.zeros(400, dtype=numpy.int16)


@pytest.mark.filterwarnings("ignore:.*frequency bins")
@cases("name,call,reason", [
    ("list", lambda: voxsift.analyze([1, 2, 3]), "int16 numpy array or bytes"),
    ("float_array", lambda: voxsift.analyze(GOOD.astype(numpy.float32)), "must be int16"),
    ("unsigned_array", lambda: voxsift.analyze(GOOD.astype(numpy.uint16)), "must be int16"),
    ("byte_array", lambda: voxsift.analyze(GOOD.view(numpy.uint8)), "must be int16"),
    ("float_memoryview", lambda: voxsift.analyze(memoryview(GOOD.astype(numpy.float64))), "format 'd'"),
    ("float_buffer", lambda: voxsift.analyze(array.array("f", [0.0] * 400)), "format 'f'"),
    ("unsigned_memoryview", lambda: voxsift.analyze(memoryview(GOOD.astype(numpy.uint16))), "format 'H'"),
    ("bytes_in_rows", lambda: voxsift.analyze(memoryview(bytes(800)).cast("B", (2, 400))), "one-dimensional"),
    ("two_channels", lambda: voxsift.analyze(GOOD.reshape(200, 2)), "one-dimensional"),
    ("odd_bytes", lambda: voxsift.analyze(b"\0" * 641), "whole number of 16-bit samples"),
    ("too_short", lambda: voxsift.analyze(SHORT), "too short"),
    ("too_short_bytes", lambda: voxsift.analyze(b"\0" * 320), "too short"),
    ("zero_features", lambda: voxsift.analyze(GOOD, features=0), "features must be between"),
    ("float_features", lambda: voxsift.analyze(GOOD, features=2.5), "features must be a whole number"),
    ("output_over_4_gib", lambda: voxsift.analyze(GOOD, features=1 << 28), "more than one analysis gives"),
    ("bool_frame", lambda: voxsift.analyze(GOOD, frame_ms=True), "frame_ms must be a whole number"),
    ("negative_frame", lambda: voxsift.analyze(GOOD, frame_ms=-20), "frame_ms must be between"),
    ("huge_frame", lambda: voxsift.analyze(GOOD, frame_ms=1 << 26), "frame_ms must be between"),
    ("file_zero_features", lambda: voxsift.analyze_file(EXAMPLE, features=0), "features must be between"),
    ("file_path_number", lambda: voxsift.analyze_file(42), "path must be"),
    ("more_cepstra_than_filters", lambda: voxsift.analyze(GOOD, features=12, mfcc=13),
     "mfcc=13: there are at most as many cepstral coefficients as mel filters"),
    ("lifter_alone", lambda: voxsift.analyze(GOOD, lifter=22), "lifter=22 weighs cepstra: give mfcc=N too"),
    ("negative_lifter", lambda: voxsift.analyze(GOOD, mfcc=4, lifter=-1), "the lifter is a number, 0 or more"),
    ("text_lifter", lambda: voxsift.analyze(GOOD, mfcc=4, lifter="22"), "lifter must be a number"),
    ("third_deltas", lambda: voxsift.analyze_file(EXAMPLE, deltas=3), "deltas=3: the order of the deltas is 1 or 2"),
    ("negative_deltas", lambda: voxsift.analyze(GOOD, deltas=-1), "deltas must be 0 or more"),
    ("float_cepstra", lambda: voxsift.analyze(GOOD, mfcc=2.0), "mfcc must be a whole number"),
    ("save_nothing", lambda: voxsift.save_wav("x.wav", numpy.zeros(0, dtype=numpy.int16)), "nothing to save"),
    ("save_floats", lambda: voxsift.save_wav("x.wav", GOOD.astype(float)), "must be int16"),
    ("save_float_memoryview", lambda: voxsift.save_wav("x.wav", memoryview(GOOD.astype(float))), "format 'd'"),
    ("path_number", lambda: voxsift.check_wav(42), "path must be"),
    ("path_empty", lambda: voxsift.load_wav(""), "non-empty"),
    ("inspect_path_empty", lambda: voxsift.inspect_wav(""), "non-empty"),
    ("path_nul", lambda: voxsift.save_wav("a\0b.wav", GOOD), "without NUL"),
])
def test_bad_arguments_raise_value_error(name, call, reason):
    with pytest.raises(ValueError, match=reason):
        call()


def test_memory_running_out_raises_memory_error(tmp_path):
    # A frame of 2^25 samples: its transform alone needs 768 MB, which the limit below
    # leaves out, while the input and the one-value output fit.
    script = """
import resource, numpy, voxsift
samples = numpy.zeros((1 << 25) + 1, dtype=numpy.int16)
with open("/proc/self/status") as status:
    used = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) * 1024
resource.setrlimit(resource.RLIMIT_AS, (used + (128 << 20), resource.RLIM_INFINITY))
try:
    voxsift.analyze(samples, features=1, frame_ms=1 << 22)
except MemoryError as error:
    print("MemoryError:", error)
"""
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120,
                            env=dict(os.environ, XDG_CACHE_HOME=str(tmp_path)))
    assert result.returncode == 0, result.stderr
    assert result.stdout == "MemoryError: voxsift: memory for the analysis of samples ran out\n"


REFERENCE = numpy.random.default_rng(3).integers(-32768, 32768, 400_000).astype(numpy.int16)
int16_buffer = array.array("h")
int16_buffer.frombytes(REFERENCE.astype("=i2").tobytes())


@cases("name,samples,copies", [
    ("array", REFERENCE, 0),
    ("bytes", REFERENCE.tobytes(), 0),
    ("bytearray", bytearray(REFERENCE.tobytes()), 0),
    ("memoryview", memoryview(REFERENCE.tobytes()), 0),
    ("char_memoryview", memoryview(REFERENCE.tobytes()).cast("c"), 0),
    ("int16_memoryview", memoryview(REFERENCE), 0),
    ("int16_buffer", int16_buffer, 0),
    ("strided", numpy.stack([REFERENCE, REFERENCE], axis=1)[:, 0], 1),
    ("other_byte_order", REFERENCE.astype(REFERENCE.dtype.newbyteorder()), 1),
])
def test_analyze_takes_samples_where_they_lie(name, samples, copies):
    expected = voxsift.analyze(REFERENCE, features=2)
    # tracemalloc sees every array and bytes object Python makes, not the library's memory.
    tracemalloc.start()
    try:
        features = voxsift.analyze(samples, features=2)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert numpy.array_equal(features, expected)
    assert peak < features.nbytes + (copies + 0.5) * REFERENCE.nbytes
    assert peak >= features.nbytes + copies * REFERENCE.nbytes


@pytest.mark.parametrize("read", [voxsift.load_wav, lambda path: voxsift.analyze_file(path, features=2)],
                         ids=["load_wav", "analyze_file"])
def test_reading_a_file_makes_no_copy_of_its_samples(tmp_path, read):
    path = tmp_path / "long.wav"
    voxsift.save_wav(path, REFERENCE)
    expected = REFERENCE if read is voxsift.load_wav else voxsift.analyze(REFERENCE, features=2)
    tracemalloc.start()
    try:
        result = read(path)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert numpy.array_equal(result, expected)
    # load_wav's array is the library's buffer; analyze_file's only array is its output.
    assert peak < (0 if read is voxsift.load_wav else result.nbytes) + REFERENCE.nbytes / 2


@cases("name,content,error,reason", [
    ("missing", None, FileNotFoundError, "No such file"),
    ("directory", "directory", IsADirectoryError, "is a directory"),
    ("fifo", "fifo", OSError, "is not a regular file"),
    ("not_riff", b"no WAV", OSError, "not a readable WAV file"),
    ("wideband", wav_bytes(rate=16000), OSError, "sample rate other than 8000 Hz"),
    ("stereo", wav_bytes(channels=2), OSError, "more than one channel"),
    ("damaged", wav_bytes(data=b"\0" * 100, declared=1000), OSError,
     "damaged: it declares 0.06 s of audio, holds 0.01 s"),
    ("damaged_nothing_present", wav_bytes(data=b"", declared=1000), OSError, "damaged"),
])
def test_load_failures_raise_os_error(tmp_path, name, content, error, reason):
    path = tmp_path / (name + ".wav")
    if content == "directory":
        path.mkdir()
    else:
        make_file(path, content)
    with pytest.raises(error, match=reason):
        voxsift.load_wav(path)


@cases("name,content,reason", [
    ("missing", None, "No such file"),
    ("wideband", wav_bytes(rate=16000), "sample rate other than 8000 Hz"),
    ("damaged_nothing_present", wav_bytes(data=b"", declared=1000), "declares 0.06 s of audio, holds 0.00 s$"),
])
def test_analyze_file_refuses_what_the_tool_refuses(tmp_path, name, content, reason):
    path = make_file(tmp_path / (name + ".wav"), content)
    with pytest.raises(OSError, match=reason):
        voxsift.analyze_file(path)
    assert subprocess.run([TOOL, "analyze", str(path)], capture_output=True, timeout=60).returncode == 1


@pytest.mark.parametrize("where", ["missing_folder/out.wav", "."])
def test_save_failures_raise_os_error(tmp_path, where):
    with pytest.raises(OSError, match="cannot write"):
        voxsift.save_wav(tmp_path / where, GOOD)


def test_the_module_shows_only_its_api():
    assert {name for name in dir(voxsift) if not name.startswith("_")} == set(voxsift.__all__) - {"__version__"}


def test_importing_the_source_without_a_build_names_what_to_build():
    # -B: the source tree gets no compiled files.
    result = subprocess.run([sys.executable, "-B", "-c", "import voxsift"], capture_output=True, text=True,
                            timeout=60, env=dict(os.environ, PYTHONPATH=os.path.join(SOURCE, "python")))
    assert result.returncode == 1
    assert "During handling" not in result.stderr
    last = result.stderr.splitlines()[-1]
    assert last.startswith("ImportError: voxsift: ") and "build varnel.voxsift.native" in last


def test_version_is_the_project_version():
    result = subprocess.run([TOOL, "--version"], check=True, capture_output=True, text=True)
    assert voxsift.__version__
    assert voxsift.__version__ in result.stdout
