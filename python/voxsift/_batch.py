"""Many files into one folder as `voxsift analyze A B ... -o DIR/` writes them: on this
machine's threads, or as tasks on the workers of a dask.distributed cluster."""

import concurrent.futures
import os
import sys
import time
import warnings

from . import _analysis, _arguments, _native

_FORMATS = ("npy", "csv")
# A cluster's tasks: at most this many files each, and about this many tasks for each of
# its threads.
_MOST_PER_TASK = 64
_GROUPS_PER_THREAD = 8


class BatchError(Exception):
    """Some files of analyze_files failed; every other one was written.

    failures: each failed input (as given) with the tool's sentence for it, in the order of
    the inputs. outputs: the list analyze_files returns, None where a file failed."""

    def __init__(self, message, failures, outputs):
        super().__init__(message)
        self.failures = failures
        self.outputs = outputs


def _fields(options):
    """The options as plain values, which a task carries to another process."""
    return {name: getattr(options, name) for name, _ in _native.Options._fields_}


def _options_of(fields):
    options = _native.Options()
    for name, value in fields.items():
        setattr(options, name, value)
    return options


def _analyse_one(encoded_input, encoded_output, fields):
    """One file into its output, in the process that runs it: (ok, seconds of audio,
    warning, the tool's sentence on a failure)."""
    folder = os.path.dirname(encoded_output)
    try:
        if folder:
            os.makedirs(folder, exist_ok=True)
    except OSError as error:
        return False, 0.0, "", "could not create the directory '%s' (%s)" % (os.fsdecode(folder), error.strerror)
    return _native.analyze_to(encoded_input, encoded_output, _options_of(fields))


def _analyse_some(tasks):
    """A cluster's task: several files in turn, their results in order, the plans kept once."""
    results = [_analyse_one(*task) for task in tasks]
    _native.keep_plans()
    return results


def _chunks(tasks, threads):
    """The tasks in groups for a cluster: a task there costs about a millisecond of the
    scheduler's, more than a second of audio takes; some groups for each of its threads, so
    that the load still evens out."""
    size = max(1, min(_MOST_PER_TASK, len(tasks) // max(1, threads * _GROUPS_PER_THREAD)))
    return [tasks[at:at + size] for at in range(0, len(tasks), size)]


class _Progress:
    """The tool's status line of a batch on a terminal, failures printed above it."""

    def __init__(self, total, live):
        self.total, self.live = total, live
        self.finished = 0
        self.seconds = 0.0
        self.start = time.monotonic()

    def done(self, seconds):
        self.finished += 1
        self.seconds += seconds
        self._show()

    def fail(self, why):
        self.finished += 1
        if self.live:
            sys.stderr.write("\r\033[Kvoxsift: %s\n" % why)
        self._show()

    def _show(self):
        if self.live:
            line = _native.batch_progress(self.finished, self.total, self.seconds, time.monotonic() - self.start)
            sys.stderr.write("\r\033[K" + line)
            sys.stderr.flush()

    def end(self):
        if self.live:
            sys.stderr.write("\n")
            sys.stderr.flush()


def _local(tasks, threads, progress):
    """Runs the tasks on this process's threads, the analysis outside the interpreter's lock."""
    results = [None] * len(tasks)
    with concurrent.futures.ThreadPoolExecutor(max_workers=threads) as pool:
        pending = {pool.submit(_analyse_one, *task): i for i, task in enumerate(tasks)}
        try:
            for done in concurrent.futures.as_completed(pending):
                results[pending[done]] = done.result()
                _report(progress, results[pending[done]])
        except BaseException:
            for future in pending:
                future.cancel()
            raise
    _native.keep_plans()
    return results


def _on_cluster(client, tasks, progress):
    """Runs the tasks on the workers of the client's cluster, in groups; a group that could
    not run there (a worker lost, voxsift missing) fails its files with the reason."""
    from distributed import as_completed

    groups = _chunks(tasks, sum(client.nthreads().values()))
    futures = client.map(_analyse_some, groups, pure=False)
    place = {future.key: i for i, future in enumerate(futures)}
    starts = [0]
    for group in groups:
        starts.append(starts[-1] + len(group))
    results = [None] * len(tasks)
    try:
        for future in as_completed(futures):
            i = place[future.key]
            try:
                done = future.result()
            except Exception as error:  # the files' own failures come back as results
                done = [(False, 0.0, "", "could not analyse '%s' on the cluster: %s: %s"
                         % (os.fsdecode(task[0]), type(error).__name__, error)) for task in groups[i]]
            for offset, result in enumerate(done):
                results[starts[i] + offset] = result
                _report(progress, result)
    except BaseException:
        client.cancel(futures)
        raise
    return results


def _report(progress, result):
    ok, seconds, _, why = result
    if ok:
        progress.done(seconds)
    else:
        progress.fail(why)


def analyze_files(paths, output_dir, format="npy", client=None, *, features=20, frame_ms=20, mfcc=0, lifter=0,
                  deltas=0, cmvn=False, convert=False, header=False, progress=None):
    """Analyses each file into output_dir as `voxsift analyze FILE -o output_dir/NAME.EXT`
    writes it, byte for byte (NAME the file's name without its extension, EXT the format:
    "npy" or "csv"), and returns the outputs' paths in the order of the inputs.

    output_dir is made when missing. Without a client the files are analysed on this
    machine's threads, one file a thread; with a dask.distributed Client they go to the
    cluster's workers in tasks of up to 64 files, each analysed in the worker's process
    through the library, and every path must name the same file on the workers (a shared
    file system). Each process reads the FFTW plans voxsift keeps on
    its machine and writes back those it measured, as the tool does.

    Options as analyze_file's; header=True gives a CSV the tool's first line naming the
    columns. Two inputs of the same name in different folders are refused (ValueError)
    before any work. A file that fails does not stop the others: once all are done,
    BatchError names each failure with the tool's sentence (its `failures` and `outputs`
    hold the details). Damaged files are analysed as far as they go, with the tool's
    warning (warnings.warn). progress: the tool's status line on standard error; by
    default while that is a terminal."""
    if format not in _FORMATS:
        raise ValueError("format must be 'npy' or 'csv', not %r" % (format,))
    npy = format == "npy"
    if header and npy:
        raise ValueError("header names the columns of CSV output; a .npy array has none")
    features, frame_ms = _analysis.settings(features, frame_ms, 2)
    inputs = [_arguments.path(path) for path in paths]
    # "-" is standard input to the tool; here it is a file of that name.
    inputs = [os.path.join(b".", name) if name == b"-" else name for name in inputs]
    folder = _arguments.path(output_dir)
    options = _analysis.options(features, frame_ms, mfcc, lifter, deltas, cmvn, convert=1 if convert else 0,
                                npy=1 if npy else 0, header=1 if header else 0,
                                jobs=0 if len(inputs) == 1 else 1)
    clash = _native.batch_problem(inputs, folder, npy)
    if clash:
        raise ValueError(clash)
    if client is None and os.path.exists(folder) and not os.path.isdir(folder):
        raise NotADirectoryError("voxsift: '%s' is not a directory" % os.fsdecode(folder))
    outputs = [_native.batch_output(folder, name, npy) for name in inputs]
    if not inputs:
        return []
    tasks = [(name, output, _fields(options)) for name, output in zip(inputs, outputs)]
    shown = _Progress(len(tasks), sys.stderr.isatty() if progress is None else bool(progress))
    try:
        if client is None:
            results = _local(tasks, min(len(tasks), _native.usable_processors()), shown)
        else:
            results = _on_cluster(client, tasks, shown)
    finally:
        shown.end()
    return _outcome(inputs, outputs, results)


def _outcome(inputs, outputs, results):
    """The outputs, after the warnings of damaged files; BatchError when any file failed."""
    given = [os.fsdecode(name) for name in inputs]
    written = [os.fsdecode(output) for output in outputs]
    failures = {}
    for name, (ok, _, warning, why) in zip(given, results):
        if warning:
            warnings.warn(warning, stacklevel=3)
        if not ok:
            failures[name] = why
    if not failures:
        return written
    kept = [None if name in failures else output for name, output in zip(given, written)]
    message = "voxsift: %s: %s" % (_native.batch_failures(len(failures), len(results)), "; ".join(failures.values()))
    raise BatchError(message, failures, kept)
