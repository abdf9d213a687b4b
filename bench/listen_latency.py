#!/usr/bin/env python3
"""Latency of `voxsift listen` on loopback: from sending the RTP packet that completes a
frame to reading that frame's line on the tool's standard output.

    bench/listen_latency.py [--tool build/release/bin/voxsift] [--packets 1500] [--frame-ms 20]

Sends 20 ms PCMU packets 20 ms apart from a socket of its own; with 20 ms frames every
packet completes one frame. Prints the median, the 99th percentile and the largest
latency. The time includes loopback delivery (microseconds) and this script's own wake-up
on the pipe, so the tool's share is a little smaller."""

import argparse
import os
import re
import socket
import statistics
import struct
import subprocess
import threading
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--tool", default=os.path.join(here, "..", "build", "release", "bin", "voxsift"))
    parser.add_argument("--packets", type=int, default=1500)
    parser.add_argument("--frame-ms", type=int, default=20, help="a multiple of 20")
    parser.add_argument("--features", type=int, default=20)
    args = parser.parse_args()
    per_frame = args.frame_ms // 20
    if per_frame < 1 or args.frame_ms % 20:
        parser.error("--frame-ms must be a multiple of 20")

    seconds = args.packets * 20 // 1000 + 5
    process = subprocess.Popen([args.tool, "listen", "127.0.0.1:0", "--seconds", str(seconds), "--features",
                                str(args.features), "--frame-ms", str(args.frame_ms), "-o", "-"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    line = process.stderr.readline().decode()
    found = re.search(r"listening on 127\.0\.0\.1:(\d+) ", line)
    if not found:
        raise SystemExit("voxsift listen did not start: " + line + process.stderr.read().decode())
    target = ("127.0.0.1", int(found.group(1)))

    frames = args.packets // per_frame
    arrived = []

    def read():
        for _ in range(frames):
            if not process.stdout.readline():
                return
            arrived.append(time.perf_counter_ns())

    reader = threading.Thread(target=read)
    reader.start()
    sent = []
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
        start = time.perf_counter()
        for s in range(args.packets):
            payload = bytes((s * 13 + i) % 256 for i in range(160))
            packet = struct.pack("!BBHII", 0x80, 0, s & 0xFFFF, s * 160, 0x5eed) + payload
            # Paced on a grid, as a real sender is, not after the previous send.
            delay = start + s * 0.02 - time.perf_counter()
            if delay > 0:
                time.sleep(delay)
            now = time.perf_counter_ns()
            sender.sendto(packet, target)
            if (s + 1) % per_frame == 0:
                sent.append(now)
    reader.join(timeout=10)
    process.terminate()
    process.communicate(timeout=30)

    latencies = sorted((a - s) / 1e6 for a, s in zip(arrived, sent))
    if len(latencies) < frames:
        raise SystemExit("only %d of %d frames came" % (len(latencies), frames))
    p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
    print("%d frames of %d ms: latency median %.2f ms, 99th percentile %.2f ms, largest %.2f ms"
          % (len(latencies), args.frame_ms, statistics.median(latencies), p99, latencies[-1]))


if __name__ == "__main__":
    main()
