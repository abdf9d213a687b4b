#!/usr/bin/env bash
# Builds and runs the whole test suite: an optimised build, a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, one under ThreadSanitizer, the
# fuzz targets for a short bounded time, and the 32-bit Windows build under Wine.
# Any failure or sanitizer report fails the run.
#   VARNEL_TEST_BUILDS="release asan tsan fuzz windows"  picks the builds (all by default)
#   VARNEL_FUZZ_SECONDS=30                                time given to each fuzz target
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

builds=${VARNEL_TEST_BUILDS:-"release asan tsan fuzz windows"}
case " $builds " in
  *" windows "*) "$root/scripts/deps.sh" test windows ;;
  *)             "$root/scripts/deps.sh" test ;;
esac
jobs=$(nproc)
fuzz_seconds=${VARNEL_FUZZ_SECONDS:-30}

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

configure_and_test() {
  local name=$1; shift
  local dir="$root/build/test-$name"
  local began=$SECONDS
  echo "=== $name build ==="
  # A build that fails is named at the end beside the totals of the others.
  if ! cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_BUILD_BENCH=OFF "$@" >/dev/null ||
     ! cmake --build "$dir" -j "$jobs"; then
    echo "=== $name: the build failed ==="
    broken_builds="$broken_builds $name"
    return
  fi
  echo "=== $name tests (built in $((SECONDS - began)) s) ==="
  # A failing ctest must not end the script before its totals are counted.
  local status=0
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300) 2>&1 | tee "$dir/ctest.log" || status=$?
  # ctest's closing line: "100% tests passed, 0 tests failed out of N"
  local summary failed total
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$dir/ctest.log" | tail -n 1 || true)
  if [ -z "$summary" ]; then
    echo "=== $name: ctest ended (status $status) without its summary: a test program did not list its tests ==="
    broken_builds="$broken_builds $name"
    return
  fi
  [ "$status" -eq 0 ] || broken_builds="$broken_builds $name"
  failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
  total=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/')
  # ctest counts a skipped test among the passed ones; here it is neither.
  local skipped
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$dir/ctest.log" || true)
  passed_total=$((passed_total + total - failed - skipped))
  failed_total=$((failed_total + failed))
  skipped_total=$((skipped_total + skipped))
  echo "=== $name took $((SECONDS - began)) s ==="
}
passed_total=0
failed_total=0
skipped_total=0
broken_builds=""

# Wine for the Windows build: a prefix of its own under the build folder, its server
# started and warmed before ctest (a cold first start is slow and can hang a test) and
# stopped afterwards, whatever happens.
wine_start() {
  export WINEPREFIX="$root/build/test-windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  trap wine_stop EXIT
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 || true
}
wine_stop() {
  wineserver -k 2>/dev/null || true
}

for build in $builds; do
  case $build in
    release) configure_and_test release ;;
    asan)    configure_and_test asan -DVARNEL_SANITIZE=address,undefined ;;
    tsan)    configure_and_test tsan -DVARNEL_SANITIZE=thread ;;
    fuzz)
      if ! command -v clang++ >/dev/null 2>&1; then
        echo "=== fuzz: clang++ not found, skipped ==="
        continue
      fi
      dir="$root/build/test-fuzz"
      echo "=== fuzz build ==="
      CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF -DVARNEL_BUILD_FUZZ=ON \
        -DVARNEL_SANITIZE=address,undefined >/dev/null
      cmake --build "$dir" -j "$jobs"
      for target in "$dir"/bin/*_fuzz; do
        [ -x "$target" ] || continue
        name=$(basename "$target")
        corpus="$root/fuzz/corpus/$name"
        work=$(mktemp -d)
        [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
        echo "=== fuzz $name for ${fuzz_seconds}s ==="
        # Kept regression inputs run first as part of the corpus; a crash fails the run.
        "$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$work" 2>&1 | tail -n 20
        status=${PIPESTATUS[0]}
        rm -rf "$work"
        [ "$status" -eq 0 ] || { echo "fuzz target $name failed" >&2; exit 1; }
      done
      ;;
    windows)
      prefixes=$("$root/scripts/win_deps.sh" --print)
      wine_start
      configure_and_test windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
        -DCMAKE_PREFIX_PATH="$prefixes" -DVARNEL_COMMON_ONLY=OFF -DVARNEL_WIN_TOOLS=ON
      wine_stop
      ;;
    *) echo "unknown build: $build" >&2; exit 1 ;;
  esac
done
[ "$skipped_total" -eq 0 ] || echo "$skipped_total skipped, listed above"
if [ -n "$broken_builds" ]; then
  echo "test builds that failed:$broken_builds"
  echo "$passed_total passed, $failed_total failed"
  exit 1
fi
echo "all test builds passed: $builds"
echo "$passed_total passed, $failed_total failed"
