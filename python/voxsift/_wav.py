"""WAV files in the analysis format: the library's verdict, what the header says, the samples."""

import os
import stat
from typing import NamedTuple, Optional

import numpy

from . import _arguments, _native
from ._config import WAV_OK, WAV_UNREADABLE

# The kit's status of an acceptable file whose data chunk declares more than the file
# holds: the library passes its header and refuses to load it.
WAV_DAMAGED = 6


class WavInfo(NamedTuple):
    """What a WAV file's header says and what the analysis makes of the file. The facts
    are None when the file holds no readable RIFF WAVE header."""
    rate: Optional[int]
    channels: Optional[int]
    bits: Optional[int]
    format_tag: Optional[int]
    declared_seconds: Optional[float]  # what the data chunk's length field declares
    present_seconds: Optional[float]   # what the file holds of it
    verdict: str  # "ok", "damaged" or "refused"
    code: int     # check_wav's: 0 ok, 1 to 5 refused, 6 damaged
    reason: str   # why it is refused or damaged, "" when ok


def _regular_file(encoded):
    """OSError for what is not a regular file: the library's open would block on a named pipe."""
    name = os.fsdecode(encoded)
    mode = os.stat(name).st_mode
    if stat.S_ISDIR(mode):
        raise IsADirectoryError("voxsift: '%s' is a directory" % name)
    if not stat.S_ISREG(mode):
        raise OSError("voxsift: '%s' is not a regular file" % name)


def _judge(encoded):
    """The kit's verdict on a file (check_wav_file's code, or 6 for an acceptable one cut
    short) and its facts, None where its header cannot be read."""
    facts = _native.inspect(encoded)
    return (WAV_UNREADABLE if facts is None else facts.code), facts


def _reason(code, facts):
    """The kit's few words on a verdict: why a file is refused or damaged, "" when ok."""
    if facts is None:
        facts = _native.WavFacts()
        facts.code = code
    return _native.reason(facts)


def check_wav(path):
    """The verdict on a WAV file as `voxsift check` gives it: 0 ok, 1 to 5 the reason it is
    refused (check_wav_file's codes), 6 damaged (the data chunk declares more than the
    file holds)."""
    encoded = _arguments.path(path)
    try:
        _regular_file(encoded)
    except OSError:
        return WAV_UNREADABLE
    return _judge(encoded)[0]


def inspect_wav(path):
    """The facts of a WAV file and the verdict on it, as a WavInfo. OSError when the file
    cannot be opened or is not a regular file."""
    encoded = _arguments.path(path)
    _regular_file(encoded)
    code, facts = _judge(encoded)
    verdict = "ok" if code == WAV_OK else "damaged" if code == WAV_DAMAGED else "refused"
    reason = _reason(code, facts)
    if facts is None:
        return WavInfo(None, None, None, None, None, None, verdict, code, reason)
    bytes_per_second = facts.rate * facts.channels * ((facts.bits + 7) // 8)
    declared = facts.declared / bytes_per_second if bytes_per_second else None
    present = facts.present / bytes_per_second if bytes_per_second else None
    return WavInfo(facts.rate, facts.channels, facts.bits, facts.format_tag, declared, present, verdict, code, reason)


def _read_present(encoded, facts):
    data = numpy.empty(facts.present, dtype=numpy.uint8)
    with open(encoded, "rb", buffering=0) as stream:
        stream.seek(facts.offset)
        done = 0
        while done < data.size:
            got = stream.readinto(data[done:])
            if not got:
                return None
            done += got
    return data


def read_pcm(encoded, damaged_too, suggestion=""):
    """The file's sample bytes, in the library's own buffer for an acceptable file; with
    damaged_too, what is present of a damaged one and the tool's warning for it. A file
    refused for its format says so with the suggestion after it."""
    name = os.fsdecode(encoded)
    _regular_file(encoded)
    code, facts = _judge(encoded)
    if code == WAV_DAMAGED and damaged_too:
        # The library's load refuses a file cut short; what is there is still audio.
        if facts.present == 0:
            raise OSError("voxsift: '%s' %s" % (name, _reason(code, facts)))
        data = _read_present(encoded, facts)
        if data is None:
            raise OSError("voxsift: '%s' could not be read" % name)
        return data, _native.cut_short_warning("'%s'" % name, facts)
    if code == WAV_DAMAGED:
        raise OSError("voxsift: cannot load '%s': damaged: it %s" % (name, _reason(code, facts)))
    if code != WAV_OK:
        raise OSError("voxsift: cannot load '%s': %s%s" % (name, _reason(code, facts), suggestion))
    data = _native.load(encoded)
    if data is None:
        raise OSError("voxsift: cannot load '%s': its data could not be read (the file changed or memory ran out)"
                      % name)
    return data, None


def load_wav(path):
    """The samples of an 8000 Hz mono 16-bit PCM WAV file as an int16 array, in the
    library's buffer (no copy on a little-endian host). OSError for a file it cannot take,
    a damaged one included: analyze_file analyses what is present of that."""
    data, _ = read_pcm(_arguments.path(path), False)
    samples = data[: data.size - data.size % 2].view("<i2")
    return samples if samples.dtype == numpy.int16 else samples.astype(numpy.int16)


def save_wav(path, samples):
    """Writes the samples (as analyze takes them) as an 8000 Hz mono 16-bit PCM WAV file."""
    encoded = _arguments.path(path)
    data = _arguments.pcm(samples)
    if not data.nbytes:
        raise ValueError("samples: nothing to save")
    if data.nbytes > _arguments.MAX_UINT:
        raise ValueError("samples: %d bytes is more than one file holds (%d)" % (data.nbytes, _arguments.MAX_UINT))
    if not _native.save(data, encoded):
        raise OSError("voxsift: cannot write '%s'" % os.fsdecode(encoded))
