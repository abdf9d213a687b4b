#!/usr/bin/env python3
"""Latency of `voxsift listen` on loopback, beside its floor in the same run: from sending
the RTP packet that completes a frame to reading that frame's line on standard output.

    bench/listen_latency.py [--tool build/release/bin/voxsift] [--floor build/release/bin/listen_floor]
                            [--packets 1500] [--frame-ms 20]

Sends 20 ms PCMU packets 20 ms apart from a socket of its own to both listeners, the tool
and the floor (bench/listen_floor_posix.cpp: a blocking socket, decode, one analysis of
the frame, one line), taking turns at which gets each packet first; with 20 ms frames
every packet completes one frame. Prints, for each, the median, the 99th percentile and
the largest latency, and the medians' ratio. The time includes loopback delivery
(microseconds) and this script's own wake-up on the pipe, alike for both."""

import argparse
import os
import re
import socket
import statistics
import struct
import subprocess
import threading
import time


class Listener:
    """A program that listens on a loopback port and writes a line per frame, and when each
    line came."""

    def __init__(self, arguments, frames):
        self.process = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.process.stderr.readline().decode()
        found = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
        if not found:
            raise SystemExit("%s did not start: %s%s" % (arguments[0], line, self.process.stderr.read().decode()))
        self.target = ("127.0.0.1", int(found.group(1)))
        self.arrived = []
        self.frames = frames
        self.sent = []
        self.reader = threading.Thread(target=self._read)
        self.reader.start()

    def _read(self):
        for _ in range(self.frames):
            if not self.process.stdout.readline():
                return
            self.arrived.append(time.perf_counter_ns())

    def finish(self):
        self.reader.join(timeout=10)
        self.process.terminate()
        self.process.communicate(timeout=30)
        latencies = sorted((a - s) / 1e6 for a, s in zip(self.arrived, self.sent))
        if len(latencies) < self.frames:
            raise SystemExit("only %d of %d frames came" % (len(latencies), self.frames))
        return latencies


def summary(name, latencies, frame_ms):
    p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
    print("%s: %d frames of %d ms: latency median %.3f ms, 99th percentile %.3f ms, largest %.3f ms"
          % (name, len(latencies), frame_ms, statistics.median(latencies), p99, latencies[-1]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--tool", default=os.path.join(here, "..", "build", "release", "bin", "voxsift"))
    parser.add_argument("--floor", default=None, help="default: listen_floor beside the tool")
    parser.add_argument("--packets", type=int, default=1500)
    parser.add_argument("--frame-ms", type=int, default=20, help="a multiple of 20")
    parser.add_argument("--features", type=int, default=20)
    args = parser.parse_args()
    per_frame = args.frame_ms // 20
    if per_frame < 1 or args.frame_ms % 20:
        parser.error("--frame-ms must be a multiple of 20")

    here_bin = os.path.dirname(os.path.abspath(args.tool))
    floor = args.floor or os.path.join(here_bin, "listen_floor")
    seconds = args.packets * 20 // 1000 + 5
    frames = args.packets // per_frame
    tool = Listener([args.tool, "listen", "127.0.0.1:0", "--seconds", str(seconds), "--features", str(args.features),
                     "--frame-ms", str(args.frame_ms), "-o", "-"], frames)
    bare = Listener([floor, str(args.features), str(args.frame_ms)], frames)
    listeners = [tool, bare]
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
        start = time.perf_counter()
        for s in range(args.packets):
            payload = bytes((s * 13 + i) % 256 for i in range(160))
            packet = struct.pack("!BBHII", 0x80, 0, s & 0xFFFF, s * 160, 0x5eed) + payload
            # Paced on a grid, as a real sender is, not after the previous send.
            delay = start + s * 0.02 - time.perf_counter()
            if delay > 0:
                time.sleep(delay)
            for listener in (listeners if s % 2 == 0 else listeners[::-1]):
                now = time.perf_counter_ns()
                sender.sendto(packet, listener.target)
                if (s + 1) % per_frame == 0:
                    listener.sent.append(now)
    tool_latencies, floor_latencies = tool.finish(), bare.finish()
    summary("voxsift listen", tool_latencies, args.frame_ms)
    summary("floor", floor_latencies, args.frame_ms)
    print("median against the floor: %.2f" % (statistics.median(tool_latencies) / statistics.median(floor_latencies)))


if __name__ == "__main__":
    main()
