"""voxsift.analyze_files against `voxsift analyze FILE -o DIR/NAME.EXT`, on this machine's
threads and on a Dask cluster of two worker processes on loopback."""

import os
import shutil
import subprocess
import warnings

import pytest

import voxsift
from voxsift_test import DAMAGED, EXAMPLE, TOOL, make_file, stereo_wav

distributed = pytest.importorskip("distributed")


@pytest.fixture
def corpus(tmp_path, monkeypatch):
    """A few inputs in two folders, and a plan cache of the test's own that the tool, this
    process and the workers share."""
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path / "cache"))
    (tmp_path / "in").mkdir()
    (tmp_path / "more").mkdir()
    inputs = [shutil.copy(EXAMPLE, tmp_path / "in" / "chirp.wav"),
              str(make_file(tmp_path / "more" / "cut.wav", DAMAGED)),
              str(stereo_wav(tmp_path / "more" / "wide.wav"))]
    return tmp_path, inputs


def tool_outputs(inputs, folder, format, arguments):
    """What the tool writes of each input alone, by output name."""
    written = {}
    os.makedirs(folder, exist_ok=True)
    for path in inputs:
        name = os.path.splitext(os.path.basename(path))[0] + "." + format
        out = os.path.join(folder, name)
        subprocess.run([TOOL, "analyze", path, "-o", out] + arguments, check=True, capture_output=True)
        with open(out, "rb") as stream:
            written[name] = stream.read()
    return written


def outputs_of(paths):
    written = {}
    for path in paths:
        with open(path, "rb") as stream:
            written[os.path.basename(path)] = stream.read()
    return written


CASES = [
    ("npy", [], {}),
    ("csv_with_a_header_and_steps", ["--header", "--mfcc", "13", "--deltas", "2"],
     dict(format="csv", header=True, mfcc=13, deltas=2)),
    ("npy_converted_and_normalised", ["--convert", "--mfcc", "20", "--lifter", "22", "--cmvn"],
     dict(convert=True, mfcc=20, lifter=22, cmvn=True)),
]


@pytest.mark.parametrize("name,arguments,options", CASES, ids=[case[0] for case in CASES])
def test_local_threads_write_the_tools_bytes(corpus, name, arguments, options):
    root, inputs = corpus
    if not options.get("convert"):
        inputs = inputs[:2]
    format = options.get("format", "npy")
    expected = tool_outputs(inputs, str(root / "tool"), format, arguments)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        outputs = voxsift.analyze_files(inputs, root / "out", **options)
    assert outputs == [os.path.join(str(root / "out"), name) for name in expected]
    assert outputs_of(outputs) == expected
    # The damaged file's warning, as the tool gives it (libsndfile reads what is there without one).
    warned = [] if options.get("convert") else ["'%s' declares 3.00 s of audio, holds 1.60 s; analysing the 1.60 s "
                                                "present" % inputs[1]]
    assert [str(w.message) for w in caught] == warned


def test_two_inputs_of_one_name_are_refused_before_any_work(corpus):
    root, inputs = corpus
    other = shutil.copy(inputs[0], root / "more" / "chirp.wav")
    with pytest.raises(ValueError) as refused:
        voxsift.analyze_files([inputs[0], inputs[1], other], root / "out")
    assert str(refused.value) == "'%s' and '%s' would both write '%s'" % (inputs[0], other, root / "out" / "chirp.npy")
    assert not (root / "out").exists()


def test_failures_are_named_as_the_tool_names_them_and_the_others_go_on(corpus):
    root, inputs = corpus
    inputs = [inputs[0], inputs[2], str(root / "in" / "missing.wav")]
    (root / "tool").mkdir()
    tool = subprocess.run([TOOL, "analyze"] + inputs + ["--format", "npy", "-o", str(root / "tool") + "/"],
                          capture_output=True, text=True)
    assert tool.returncode == 1
    with pytest.raises(voxsift.BatchError) as failed:
        voxsift.analyze_files(inputs, root / "out", progress=False)
    error = failed.value
    lines = tool.stderr.splitlines()
    assert sorted("voxsift: " + why for why in error.failures.values()) == sorted(lines[:-1])
    assert list(error.failures) == inputs[1:]
    assert str(error) == lines[-1] + ": " + "; ".join(error.failures.values())
    assert error.outputs == [str(root / "out" / "chirp.npy"), None, None]
    assert outputs_of(error.outputs[:1]) == outputs_of([str(root / "tool" / "chirp.npy")])


def test_progress_shows_the_tools_line(corpus, capsys):
    root, inputs = corpus
    voxsift.analyze_files(inputs[:1], root / "out", progress=True)
    shown = capsys.readouterr().err
    assert shown.startswith("\r\033[Kanalysed 1 of 1 files, 3.0 s of audio, ") and shown.endswith("x real time\n")


@pytest.mark.parametrize("options,reason", [
    (dict(format="wav"), "format must be 'npy' or 'csv'"),
    (dict(header=True), "header names the columns of CSV output"),
    (dict(mfcc=30), "mfcc=30: there are at most as many cepstral coefficients as mel filters"),
])
def test_bad_arguments_raise_value_error(corpus, options, reason):
    root, inputs = corpus
    with pytest.raises(ValueError, match=reason):
        voxsift.analyze_files(inputs, root / "out", **options)


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    """Two worker processes and a scheduler on loopback."""
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1",
                                  dashboard_address=None,
                                  local_directory=str(tmp_path_factory.mktemp("dask"))) as running:
        yield running


@pytest.mark.filterwarnings("ignore::DeprecationWarning:tornado")
def test_a_cluster_s_workers_write_the_tools_bytes(corpus, cluster):
    root, inputs = corpus
    arguments = ["--convert", "--mfcc", "13", "--deltas", "1"]
    expected = tool_outputs(inputs, str(root / "tool"), "npy", arguments)
    # The workers started before this test's plan cache was named: each task takes it from
    # the environment it is given.
    with distributed.Client(cluster) as client:
        client.run(os.environ.__setitem__, "XDG_CACHE_HOME", os.environ["XDG_CACHE_HOME"])
        with distributed.get_task_stream(client) as tasks:
            with warnings.catch_warnings(record=True):
                warnings.simplefilter("always")
                outputs = voxsift.analyze_files(inputs, root / "out", client=client, convert=True, mfcc=13, deltas=1)
        assert outputs_of(outputs) == expected
        workers = client.run(os.getpid)
    assert os.getpid() not in workers.values()
    assert tasks.data and {task["worker"] for task in tasks.data} <= set(workers)

    plain = tool_outputs(inputs[:1], str(root / "plain"), "npy", [])
    with distributed.Client(cluster) as client:
        with pytest.raises(voxsift.BatchError) as failed:
            voxsift.analyze_files([inputs[0], str(root / "missing.wav")], root / "again", client=client)
    assert failed.value.failures == {str(root / "missing.wav"): "'%s' could not be opened (No such file or directory)"
                                     % (root / "missing.wav")}
    assert outputs_of(failed.value.outputs[:1]) == plain
