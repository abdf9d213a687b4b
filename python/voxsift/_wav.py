"""WAV files in the analysis format: the library's verdict, what the header says, the samples."""

import os
import stat
import struct
from typing import NamedTuple, Optional

import numpy

from . import _arguments, _native
from ._config import (BYTES_PER_MS, WAV_BAD_BITS, WAV_BAD_CHANNELS, WAV_BAD_FORMAT, WAV_BAD_RATE, WAV_OK,
                      WAV_UNREADABLE)

# The tool's check status for an acceptable file whose data chunk declares more than the
# file holds: the library passes its header and refuses to load it.
WAV_DAMAGED = 6

_REASONS = {
    WAV_UNREADABLE: "not a readable WAV file with samples",
    WAV_BAD_BITS: "bits per sample other than 16",
    WAV_BAD_CHANNELS: "more than one channel",
    WAV_BAD_FORMAT: "not PCM",
    WAV_BAD_RATE: "sample rate other than 8000 Hz",
}
_BYTES_PER_SECOND = 1000 * BYTES_PER_MS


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


class _Header(NamedTuple):
    tag: int
    channels: int
    rate: int
    bits: int
    declared: int  # bytes
    offset: int    # of the first sample byte
    present: int   # bytes, at most the declared ones


def _read_header(encoded):
    """The header as the server's WAV library reads it: chunks walked from the start, the
    first fmt chunk taken, the data chunk ending the walk. None where that library fails."""
    with open(encoded, "rb") as stream:
        length = os.fstat(stream.fileno()).st_size
        riff = stream.read(12)
        if len(riff) != 12 or riff[:4] != b"RIFF" or riff[8:] != b"WAVE":
            return None
        fields = None
        while True:
            chunk = stream.read(8)
            if len(chunk) != 8:
                return None
            size = struct.unpack("<I", chunk[4:])[0]
            padded = size + (size & 1)  # an odd body is followed by a pad byte
            if chunk[:4] == b"data":
                if fields is None:
                    return None
                offset = stream.tell()
                tag, channels, rate, _, _, bits = fields
                return _Header(tag, channels, rate, bits, size, offset, min(size, max(0, length - offset)))
            if chunk[:4] == b"fmt " and fields is None:
                if size < 16:
                    return None
                raw = stream.read(16)
                if len(raw) != 16:
                    return None
                fields = struct.unpack("<HHIIHH", raw)
                padded -= 16
            if padded > length - stream.tell():
                return None
            stream.seek(padded, os.SEEK_CUR)


def _regular_file(encoded):
    """OSError for what is not a regular file: the library's open would block on a named pipe."""
    name = os.fsdecode(encoded)
    mode = os.stat(name).st_mode
    if stat.S_ISDIR(mode):
        raise IsADirectoryError("voxsift: '%s' is a directory" % name)
    if not stat.S_ISREG(mode):
        raise OSError("voxsift: '%s' is not a regular file" % name)


def _judge(encoded):
    """check_wav_file's code, or 6 for a file it accepts that is cut short; and the header."""
    code = _native.check(encoded)
    try:
        header = _read_header(encoded)
    except OSError:
        header = None
    if code == WAV_OK and header is None:
        code = WAV_UNREADABLE
    elif code == WAV_OK and header.present < header.declared:
        code = WAV_DAMAGED
    return code, header


def _seconds(count):
    return "%.2f" % (count / _BYTES_PER_SECOND)


def _damage(header):
    return "declares %s s of audio, holds %s s" % (_seconds(header.declared), _seconds(header.present))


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
    code, header = _judge(encoded)
    if code == WAV_OK:
        verdict, reason = "ok", ""
    elif code == WAV_DAMAGED:
        verdict, reason = "damaged", _damage(header)
    else:
        verdict, reason = "refused", _REASONS.get(code, "check code %d" % code)
    if header is None:
        return WavInfo(None, None, None, None, None, None, verdict, code, reason)
    bytes_per_second = header.rate * header.channels * ((header.bits + 7) // 8)
    declared = header.declared / bytes_per_second if bytes_per_second else None
    present = header.present / bytes_per_second if bytes_per_second else None
    return WavInfo(header.rate, header.channels, header.bits, header.tag, declared, present, verdict, code, reason)


def _read_present(encoded, header):
    data = numpy.empty(header.present, dtype=numpy.uint8)
    with open(encoded, "rb", buffering=0) as stream:
        stream.seek(header.offset)
        done = 0
        while done < data.size:
            got = stream.readinto(data[done:])
            if not got:
                return None
            done += got
    return data


def read_pcm(encoded, damaged_too):
    """The file's sample bytes, in the library's own buffer for an acceptable file; with
    damaged_too, what is present of a damaged one and the tool's warning for it."""
    name = os.fsdecode(encoded)
    _regular_file(encoded)
    code, header = _judge(encoded)
    if code == WAV_DAMAGED and damaged_too:
        # The library's load refuses a file cut short; what is there is still audio.
        damage = "'%s' %s" % (name, _damage(header))
        if header.present == 0:
            raise OSError("voxsift: %s" % damage)
        data = _read_present(encoded, header)
        if data is None:
            raise OSError("voxsift: '%s' could not be read" % name)
        return data, "%s; analysing the %s s present" % (damage, _seconds(data.size))
    if code == WAV_DAMAGED:
        raise OSError("voxsift: cannot load '%s': damaged: it %s" % (name, _damage(header)))
    if code != WAV_OK:
        raise OSError("voxsift: cannot load '%s': %s" % (name, _REASONS.get(code, "check code %d" % code)))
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
