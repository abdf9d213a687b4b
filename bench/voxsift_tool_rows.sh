#!/usr/bin/env bash
# The rows of the README's "Speed of the tool" that voxsift_tool_bench does not time: many
# short files, CSV, and numpy beside the tool, each with hyperfine (Debian's hyperfine).
#   bench/voxsift_tool_rows.sh [BUILD_DIR]   (default build/release; pin it with taskset to measure)
set -euo pipefail
build=${1:-build/release}
tool=$(realpath "$build/bin/voxsift")
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME="$work/cache"
cd "$work"
run() { hyperfine -N --style basic --warmup 1 --runs "${RUNS:-5}" "$@" 2>&1 | grep -E '^Benchmark|Time \(mean'; }

# Random audio: one hour, and the same hour cut into one-second files.
head -c 57600000 /dev/urandom > hour.raw
"$tool" wav --raw hour.raw -o hour.wav
mkdir seconds fifty
split -b 16000 -a 4 -d hour.raw seconds/s
for f in seconds/s*; do "$tool" wav --raw "$f" -o "$f.wav"; rm "$f"; done
cp seconds/s00[0-4][0-9].wav fifty/
"$tool" analyze hour.wav -o warm.npy  # the plan cache

echo "== 50 one-second files, one run per file (CSV), plan cache in place"
run "sh -c 'for f in fifty/*.wav; do $tool analyze \"\$f\" > /dev/null; done'"
echo "== the same, each run with an empty plan cache"
RUNS=3 run "sh -c 'for f in fifty/*.wav; do XDG_CACHE_HOME=$work/empty-\$\$ $tool analyze \"\$f\" > /dev/null; rm -rf $work/empty-\$\$; done'"
echo "== the 50 files in one run, -o DIR/ (default jobs / -j 1)"
run --prepare "rm -rf out" "sh -c '$tool analyze fifty/*.wav -o out/'" "sh -c '$tool analyze fifty/*.wav -o out/ -j 1'"
echo "== 1 hour in 3,600 one-second files, one run, CSV (default jobs / -j 1), then .npy (default jobs)"
run --prepare "rm -rf out" "sh -c '$tool analyze seconds/*.wav -o out/'" "sh -c '$tool analyze seconds/*.wav -o out/ -j 1'" \
    "sh -c '$tool analyze seconds/*.wav -o out/ --format npy'"
echo "== 1-hour WAV to CSV (default jobs / -j 1), and numpy to .npy"
run --prepare "rm -f out.csv out.npy" "$tool analyze hour.wav -o out.csv" "$tool analyze hour.wav -o out.csv -j 1" \
    "${PYTHON:-/usr/bin/python3} $here/tools/numpy_wav_fbank.py hour.wav out.npy"
