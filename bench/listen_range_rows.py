#!/usr/bin/env python3
"""`voxsift listen ADDR:FIRST-LAST` at scale: N calls at once, each sent 20 ms PCMU packets
50 times a second from a few sender processes, for S seconds; then Ctrl-C. Prints the
packets sent and received, those lost (the totals of every call), the tool's CPU time (its
own, /proc/PID/stat, per packet and as a share of a core), its peak resident memory
(VmHWM) and that per call.

    bench/listen_range_rows.py [--tool build/release/bin/voxsift] [--calls 1000] [--seconds 20]
                               [--first 30000] [--senders 4] [--wav]"""

import argparse
import multiprocessing
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time


def send(first, ports, seconds, start):
    """Sends to ports [first, first + ports) on a 20 ms grid from `start` on; packets sent."""
    payload = bytes(range(160))
    sockets = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sent = 0
    for tick in range(seconds * 50):
        delay = start + tick * 0.02 - time.time()
        if delay > 0:
            time.sleep(delay)
        header = struct.pack("!BBHII", 0x80, 0, tick & 0xFFFF, tick * 160, 0x5eed)
        for port in range(first, first + ports):
            sockets.sendto(header + payload, ("127.0.0.1", port))
            sent += 1
    return sent


def cpu_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_kb(pid):
    found = re.search(r"VmHWM:\s+(\d+) kB", open("/proc/%d/status" % pid).read())
    return int(found.group(1))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tool", default=os.path.join(here, "..", "build", "release", "bin", "voxsift"))
    parser.add_argument("--calls", type=int, default=1000)
    parser.add_argument("--seconds", type=int, default=20)
    parser.add_argument("--first", type=int, default=30000)
    parser.add_argument("--senders", type=int, default=4)
    parser.add_argument("--wav", action="store_true", help="keep each call's audio too")
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="listen-range-")
    try:
        command = [args.tool, "listen", "127.0.0.1:%d-%d" % (args.first, args.first + args.calls - 1),
                   "--seconds", str(args.seconds + 600), "-o", os.path.join(folder, "f") + "/"]
        if args.wav:
            command += ["--wav", os.path.join(folder, "w") + "/"]
        tool = subprocess.Popen(command, stderr=subprocess.PIPE)
        line = tool.stderr.readline().decode()
        if "listening on" not in line:
            raise SystemExit("the tool did not listen: " + line + tool.stderr.read().decode())
        cpu_before = cpu_seconds(tool.pid)
        share = -(-args.calls // args.senders)
        start = time.time() + 0.5
        with multiprocessing.Pool(args.senders) as pool:
            jobs = [pool.apply_async(send, (args.first + i, min(share, args.calls - i), args.seconds, start))
                    for i in range(0, args.calls, share)]
            sent = sum(job.get() for job in jobs)
        time.sleep(1)  # the last packets in
        cpu = cpu_seconds(tool.pid) - cpu_before
        peak = peak_kb(tool.pid)
        tool.send_signal(signal.SIGINT)
        totals = tool.communicate(timeout=600)[1].decode()
        received = sum(int(n) for n in re.findall(r": received (\d+) packets", totals))
        lost = sum(int(n) for n in re.findall(r" packets \((\d+) lost\)", totals))
        print("%d calls, %d s: sent %d, received %d, lost %d; CPU %.2f s (%.2f us a packet, %.0f %% of a core); "
              "peak memory %.1f MB (%.1f kB a call)"
              % (args.calls, args.seconds, sent, received, lost, cpu, cpu / max(received, 1) * 1e6,
                 cpu / args.seconds * 100, peak / 1024, peak / args.calls))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
