#!/usr/bin/env python3
"""What `voxsift record` keeps when others send beside the caller, over loopback: for each
case, how many 20 ms blocks of the recording are the caller's own audio in order, how many
are anything else, and the totals lines the tool printed.

    bench/record_rule_rows.py [--tool build/release/bin/voxsift] [--packets 500] [--cases NAME,...]

The caller sends PCMU packets of audio of its own 20 ms apart (SSRC 0xca11e4). The cases:
  alone             the caller only
  bursty-neighbour  a second call at the caller's address, another port and SSRC, in bursts
                    of 7 packets back to back every 128 ms, from a second into the call to its end
  third-party       another port and SSRC at the caller's address, in sequence three packets
                    back to back every 60 ms, from a second into the call to its end
  rtcp-first        an RTCP sender report from another port of the caller's address before the
                    call, and one every second of it
  other-codec       the caller sends G.722 (payload type 9) instead
  restart           the caller stops halfway; 100 ms later a new port and SSRC go on
  duplicates        every 20th packet of the caller sent twice
  flood             as many datagrams as four processes send, from 127.0.0.2, beside the caller
The recording lasts as long as the call and a second more; no one sends after the call."""

import argparse
import multiprocessing
import os
import random
import re
import socket
import struct
import subprocess
import tempfile
import threading
import time
import wave


def ulaw_decode(code):
    code = ~code & 0xFF
    magnitude = ((code & 0x0F) << 3) + 0x84
    magnitude <<= (code & 0x70) >> 4
    return (0x84 - magnitude) if code & 0x80 else (magnitude - 0x84)


DECODE = [ulaw_decode(c) for c in range(256)]


def packet(sequence, ssrc, payload, payload_type=0):
    return struct.pack("!BBHII", 0x80, payload_type, sequence & 0xFFFF, (sequence * 160) & 0xFFFFFFFF, ssrc) + payload


def block_of(payload):
    return b"".join(struct.pack("<h", DECODE[c]) for c in payload)


class call:
    """A sender of its own audio: each packet's payload differs, so each block tells whose it is."""

    def __init__(self, ssrc, seed, address="127.0.0.1"):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.socket.bind((address, 0))
        self.ssrc = ssrc
        self.random = random.Random(seed)
        self.blocks = []  # what each packet sent decodes to, in order

    def send(self, target, sequence, again=False):
        if again:
            payload = self.last
        else:
            payload = bytes(self.random.randrange(256) for _ in range(160))
            self.last = payload
            self.blocks.append(block_of(payload))
        self.socket.sendto(packet(sequence, self.ssrc, payload), target)


stop_flood = multiprocessing.Event()


def flood(target, stop):
    flooder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    flooder.bind(("127.0.0.2", 0))
    junk = packet(1, 0xBAD, bytes(160))
    while not stop.is_set():
        for _ in range(1000):
            flooder.sendto(junk, target)


def paced(count, step_s, body, start):
    for i in range(count):
        delay = start + i * step_s - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        body(i)


def run_case(tool, name, packets):
    folder = tempfile.mkdtemp()
    out = os.path.join(folder, "call.wav")
    seconds = packets * 20 // 1000 + 2
    recorder = subprocess.Popen([tool, "record", "--listen", "127.0.0.1:0", "--seconds", str(seconds), "-o", out],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    line = recorder.stderr.readline().decode()
    port = int(re.search(r":(\d+) for", line).group(1))
    target = ("127.0.0.1", port)
    caller = call(0xCA11E4, 1)
    others = []
    threads = []
    start = time.monotonic() + 0.2
    stop_flood.clear()
    kept_expected = None

    if name == "bursty-neighbour":
        neighbour = call(0xB0B, 2)
        others.append(neighbour)
        bursts = (packets * 20 - 1000) // 128

        def burst(i):
            for j in range(7):
                neighbour.send(target, 5000 + 7 * i + j)

        threads.append(threading.Thread(target=paced, args=(bursts, 0.128, burst, start + 1.0 + 0.01)))
    elif name == "third-party":
        third = call(0x7111D, 3)
        others.append(third)

        def three(i):
            for j in range(3):
                third.send(target, 9000 + 3 * i + j)

        threads.append(threading.Thread(target=paced, args=((packets * 20 - 1000) // 60, 0.060, three,
                                                            start + 1.0 + 0.01)))
    elif name == "rtcp-first":
        reports = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        reports.bind(("127.0.0.1", 0))
        report = struct.pack("!BBHI", 0x80, 200, 6, 0xCA11E4) + bytes(20)
        reports.sendto(report, target)
        threads.append(threading.Thread(target=paced, args=(packets * 20 // 1000, 1.0,
                                                            lambda i: reports.sendto(report, target), start + 0.5)))
    elif name == "flood":
        flooders = [multiprocessing.Process(target=flood, args=(target, stop_flood)) for _ in range(4)]
        for f in flooders:
            f.start()

    for t in threads:
        t.start()
    if name == "restart":
        half = packets // 2
        paced(half, 0.020, lambda i: caller.send(target, 100 + i), start)
        successor = call(0x5EC0D, 4)
        paced(packets - half, 0.020, lambda i: successor.send(target, 30000 + i), time.monotonic() + 0.100)
        kept_expected = caller.blocks + successor.blocks
    elif name == "other-codec":
        def g722(i):
            payload = bytes(caller.random.randrange(256) for _ in range(160))
            caller.socket.sendto(packet(100 + i, caller.ssrc, payload, 9), target)
        paced(packets, 0.020, g722, start)
    elif name == "duplicates":
        def twice(i):
            caller.send(target, 100 + i)
            if i % 20 == 19:
                caller.send(target, 100 + i, again=True)
        paced(packets, 0.020, twice, start)
    else:
        paced(packets, 0.020, lambda i: caller.send(target, 100 + i), start)
    stop_flood.set()
    for t in threads:
        t.join()
    if name == "flood":
        for f in flooders:
            f.join()
    out_text, err_text = recorder.communicate()
    if kept_expected is None:
        kept_expected = caller.blocks

    if not os.path.exists(out) or os.path.getsize(out) == 0:
        print(f"== {name}: no recording (status {recorder.returncode})")
        for line in (out_text + err_text).decode().strip().splitlines():
            if not line.startswith("voxsift: listening"):
                print("   " + line)
        return
    with wave.open(out) as w:
        audio = w.readframes(w.getnframes())
    blocks = [audio[i:i + 320] for i in range(0, len(audio), 320)]
    expected = b"".join(kept_expected)
    foreign = set()
    for other in others:
        foreign.update(other.blocks)
    own = sum(1 for b in blocks if b in set(kept_expected))
    others_blocks = sum(1 for b in blocks if b in foreign)
    print(f"== {name}: {len(kept_expected)} blocks sent by the call; recording {len(blocks)} blocks, "
          f"{'exactly the call' if audio == expected else 'NOT the call'}; {own} the call's, {others_blocks} another "
          f"sender's")
    totals = (out_text + err_text).decode().strip().splitlines()
    for line in totals:
        if not line.startswith("voxsift: listening"):
            print("   " + line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--tool", default=os.path.join(here, "..", "build", "release", "bin", "voxsift"))
    parser.add_argument("--packets", type=int, default=500)
    parser.add_argument("--cases",
                        default="alone,bursty-neighbour,third-party,restart,duplicates,rtcp-first,other-codec,flood")
    args = parser.parse_args()
    for name in args.cases.split(","):
        run_case(args.tool, name, args.packets)


if __name__ == "__main__":
    main()
