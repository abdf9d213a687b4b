#!/usr/bin/env bash
# Builds and runs the whole test suite: an optimised build, a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, one under ThreadSanitizer, and the
# fuzz targets for a short bounded time. Any failure or sanitizer report fails the run.
#   VARNEL_TEST_BUILDS="release asan tsan fuzz"  picks the builds (all by default)
#   VARNEL_FUZZ_SECONDS=30                        time given to each fuzz target
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

"$root/scripts/deps.sh"

builds=${VARNEL_TEST_BUILDS:-"release asan tsan fuzz"}
jobs=$(nproc)
fuzz_seconds=${VARNEL_FUZZ_SECONDS:-30}

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

configure_and_test() {
  local name=$1; shift
  local dir="$root/build/test-$name"
  echo "=== $name build ==="
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "=== $name tests ==="
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300) | tee "$dir/ctest.log"
  # ctest's closing line: "100% tests passed, 0 tests failed out of N"
  local summary failed total
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$dir/ctest.log" | tail -n 1)
  failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/')
  total=$(echo "$summary" | sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/')
  passed_total=$((passed_total + total - failed))
  failed_total=$((failed_total + failed))
}
passed_total=0
failed_total=0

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
    *) echo "unknown build: $build" >&2; exit 1 ;;
  esac
done
echo "all test builds passed: $builds"
echo "$passed_total passed, $failed_total failed"
