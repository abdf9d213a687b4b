#!/usr/bin/env python3
"""Makes and reads WAV files for the tests, independently of our own WAV writer.

  wav_maker.py wave OUT --rate R --channels C --width BYTES --bytes N
      writes N sample bytes through Python's standard wave module
  wav_maker.py riff OUT [--tag T] [--channels C] [--rate R] [--bits B] [--fmt-size S]
                        [--bytes N] [--declare N] [--layout fmt,LIST:7,data]
      writes the chunks of --layout in order, byte by byte: 'fmt', 'data' and ID:SIZE
      for any other chunk (odd sizes get their pad byte); --declare states a data
      length other than the bytes present
  wav_maker.py read FILE
      prints 'rate channels width frames compression' and the frames in hex

Sample byte k is always (13 k + 5) mod 256, so the C++ side can compute it.
"""
import argparse
import struct
import sys
import wave


def sample_bytes(n):
    return bytes((13 * k + 5) % 256 for k in range(n))


def write_wave(a):
    with wave.open(a.out, "wb") as w:
        w.setnchannels(a.channels)
        w.setsampwidth(a.width)
        w.setframerate(a.rate)
        w.writeframes(sample_bytes(a.bytes))


def chunk(tag, body, declared=None):
    size = len(body) if declared is None else declared
    pad = b"\0" if len(body) % 2 else b""
    return tag.encode("ascii") + struct.pack("<I", size) + body + pad


def write_riff(a):
    block_align = a.channels * a.bits // 8
    fmt = struct.pack("<HHIIHH", a.tag, a.channels, a.rate, a.rate * block_align, block_align, a.bits)
    if a.fmt_size > 16:
        extra = a.fmt_size - 18
        fmt += struct.pack("<H", extra) + b"\0" * extra
    body = b"WAVE"
    for item in a.layout.split(","):
        if item == "fmt":
            body += chunk("fmt ", fmt)
        elif item == "data":
            body += chunk("data", sample_bytes(a.bytes), a.declare)
        else:
            tag, size = item.split(":")
            body += chunk(tag.ljust(4), b"x" * int(size))
    with open(a.out, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def read(a):
    with wave.open(a.file, "rb") as w:
        print(w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes(), w.getcomptype())
        print(w.readframes(w.getnframes()).hex())


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="command", required=True)
    w = sub.add_parser("wave")
    w.add_argument("out")
    w.add_argument("--rate", type=int, default=8000)
    w.add_argument("--channels", type=int, default=1)
    w.add_argument("--width", type=int, default=2)
    w.add_argument("--bytes", type=int, default=320)
    w.set_defaults(run=write_wave)
    r = sub.add_parser("riff")
    r.add_argument("out")
    r.add_argument("--tag", type=int, default=1)
    r.add_argument("--channels", type=int, default=1)
    r.add_argument("--rate", type=int, default=8000)
    r.add_argument("--bits", type=int, default=16)
    r.add_argument("--fmt-size", type=int, default=16)
    r.add_argument("--bytes", type=int, default=320)
    r.add_argument("--declare", type=int, default=None)
    r.add_argument("--layout", default="fmt,data")
    r.set_defaults(run=write_riff)
    d = sub.add_parser("read")
    d.add_argument("file")
    d.set_defaults(run=read)
    a = p.parse_args()
    a.run(a)


if __name__ == "__main__":
    sys.exit(main())
