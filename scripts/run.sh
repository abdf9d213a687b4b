#!/usr/bin/env bash
# The main job: builds the libraries and the voxsift host, then prints the log mel
# filter-bank energies of the shipped example WAV file, one line per 20 ms frame.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target voxsift

"$root/build/release/bin/voxsift" analyze "$root/examples/chirp_vowels.wav" --features 20 --frame-ms 20 "$@"
