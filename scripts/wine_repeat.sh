#!/usr/bin/env bash
# Runs the Windows voxsift.exe under Wine again and again on a one-hour recording, as a
# user would, and counts the runs that did not end well: a fault that strikes one run in
# ten (a mismatched free, a race) shows here and not in a single test. Wine's heap says
# when it is handed a block it never gave out, so such a free counts even where it did
# not crash this time.
#   wine_repeat.sh [BUILD_DIR] [RUNS]   defaults: build/test-windows, 50
#   VARNEL_REPEAT_ARGS="analyze hour.wav -o out.npy"   the command, in the work folder
#   VARNEL_REPEAT_KEEP_CACHE=1   keep the plan cache between runs (by default each run
#                                measures afresh and writes new wisdom, as a first run does)
# Exits 1 when any run exited non-zero or left an output of another size than the first.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/test-windows}" && pwd) || exit 2
runs=${2:-50}
tool="$build/bin/voxsift.exe"
[ -f "$tool" ] || { echo "wine_repeat: no $tool; build the Windows build first" >&2; exit 2; }
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
mkdir -p "$WINEPREFIX"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# One hour of random 8 kHz 16-bit audio, wrapped by the tool itself.
head -c $((3600 * 16000)) /dev/urandom > hour.raw
"$root/scripts/wine_run.sh" "$tool" wav --raw hour.raw -o hour.wav >/dev/null || exit 2
rm hour.raw
read -r -a command <<< "${VARNEL_REPEAT_ARGS:-analyze hour.wav -o out.npy}"
cache=$(winepath -w "$work/cache" 2>/dev/null) || exit 2

failed=0
reference=""
began=$SECONDS
for run in $(seq 1 "$runs"); do
  rm -f out.npy
  [ "${VARNEL_REPEAT_KEEP_CACHE:-0}" = 1 ] || rm -rf cache
  # A plan cache of this folder's, through its Windows path.
  XDG_CACHE_HOME="$cache" WINEDEBUG=-all,warn+heap "$root/scripts/wine_run.sh" "$tool" "${command[@]}" \
    >run.out 2>run.err
  status=$?
  heap=$(grep -c ':heap:' run.err)
  # Plans measured afresh may round the last bits otherwise: the size is what must hold.
  size=$(stat -c %s out.npy 2>/dev/null || echo missing)
  [ -n "$reference" ] || reference=$size
  if [ $status -ne 0 ] || [ "$size" != "$reference" ] || [ "$heap" -ne 0 ]; then
    failed=$((failed + 1))
    echo "run $run: exit $status, output of $size bytes, $heap complaints of the heap" >&2
    sed 's/^/    /' run.err | head -n 20 >&2
  fi
done
echo "wine_repeat: $runs runs of '${command[*]}' in $((SECONDS - began)) s, $failed failed"
[ $failed -eq 0 ]
