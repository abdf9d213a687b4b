#!/usr/bin/env bash
# The analysis under Wine against Linux's: the same driver (bench/analysis_rounds.cpp),
# built for each, run in turn on the same audio, so that a busy machine slows both alike.
#   bench/windows_against_linux.sh LINUX_BUILD WINDOWS_BUILD [RUNS] [CPU]
# Both builds configured with benchmarks (VARNEL_BUILD_BENCH, the default at the top
# level); each run of each driver times 10 minutes of random audio 7 times and gives its
# medians. Prints, for 20 ms frames with 20 and with 40 filters, the range and median over
# the runs of: the analysis, the floor (conversion and execute), the execute alone, in ns a
# frame, and of the ratio Windows / Linux within each run. Pinned to CPU (default 13).
# WINEPREFIX defaults to WINDOWS_BUILD/wineprefix.
set -euo pipefail
linux=$1/bin/analysis_rounds
windows=$2/bin/analysis_rounds.exe
runs=${3:-5}
cpu=${4:-13}
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$(cd "$2" && pwd)/wineprefix}
[ -x "$linux" ] || { echo "no $linux: build $1 with benchmarks" >&2; exit 2; }
[ -f "$windows" ] || { echo "no $windows: build $2 with benchmarks" >&2; exit 2; }

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for run in $(seq "$runs"); do
  for filters in 20 40; do
    echo "linux $filters $(taskset -c "$cpu" "$linux" 600 20 "$filters" 7)" >>"$results"
    echo "windows $filters $(taskset -c "$cpu" "$root/scripts/wine_run.sh" "$windows" 600 20 "$filters" 7 | tr -d '\r')" >>"$results"
  done
  echo "run $run of $runs done" >&2
done

python3 - "$results" <<'PY'
import re, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    platform, filters, rest = line.split(" ", 2)
    values = dict((k, float(v)) for k, v in re.findall(r"(\w+)=([-0-9.e+]+)", rest))
    rows.setdefault((platform, int(filters)), []).append(values)
def span(xs):
    return "%.0f-%.0f (%.0f)" % (min(xs), max(xs), statistics.median(xs))
def ratio_span(xs):
    return "%.2f-%.2f (%.2f)" % (min(xs), max(xs), statistics.median(xs))
for filters in (20, 40):
    lin, win = rows[("linux", filters)], rows[("windows", filters)]
    print("20 ms, %d filters, ns a frame over %d runs, range (median):" % (filters, len(lin)))
    for key in ("analysis", "floor", "execute"):
        print("  %-8s  Windows %-20s Linux %-20s Windows / Linux %s" % (
            key, span([r[key] for r in win]), span([r[key] for r in lin]),
            ratio_span([w[key] / l[key] for w, l in zip(win, lin)])))
PY
