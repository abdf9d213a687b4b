#!/usr/bin/env bash
# Builds and runs the whole test suite: an optimised build, a build under
# AddressSanitizer and UndefinedBehaviorSanitizer, one under ThreadSanitizer, the
# fuzz targets for a short bounded time, and the 32-bit Windows build under Wine.
# Any failure or sanitizer report fails the run.
#   VARNEL_TEST_BUILDS="release asan tsan fuzz windows"  picks the builds (all by default)
#   VARNEL_FUZZ_SECONDS=30                                time given to each fuzz target
#   VARNEL_JOBS=N                                         parallel jobs (default: the processors)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

builds=${VARNEL_TEST_BUILDS:-"release asan tsan fuzz windows"}
case " $builds " in
  *" windows "*) "$root/scripts/deps.sh" test windows ;;
  *)             "$root/scripts/deps.sh" test ;;
esac
jobs=${VARNEL_JOBS:-$(nproc)}
fuzz_seconds=${VARNEL_FUZZ_SECONDS:-30}

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

# The builds by name: what each gives cmake beyond an optimised build without benchmarks.
# @root@ stands for this checkout, @windows_prefixes@ for the folders win_deps.sh prints.
# The release build installs to /usr as the Debian package does, so its tests package what
# it built (tests/package).
declare -A build_options=(
  [release]="-DCMAKE_INSTALL_PREFIX=/usr"
  [asan]="-DVARNEL_SANITIZE=address,undefined"
  [tsan]="-DVARNEL_SANITIZE=thread"
  [fuzz]="-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_FUZZ=ON -DVARNEL_SANITIZE=address,undefined"
  [windows]="-DCMAKE_TOOLCHAIN_FILE=@root@/cmake/toolchain-i686-w64-mingw32.cmake -DCMAKE_PREFIX_PATH=@windows_prefixes@ -DVARNEL_COMMON_ONLY=OFF -DVARNEL_WIN_TOOLS=ON"
)
# Compiler flags of each build: line tables only (-g1), which sanitizer reports and crash lines
# need, and -O1 under the sanitizers; full debug info and -O2 there made compiling most of a
# run's time on two cores.
declare -A build_flags=(
  [release]="-O2 -g1 -DNDEBUG"
  [asan]="-O1 -g1 -DNDEBUG"
  [tsan]="-O1 -g1 -DNDEBUG"
  [windows]="-O2 -g1 -DNDEBUG"
)

# configure NAME: configures build/test-NAME with its options; false when that fails.
configure() {
  local name=$1 word options=() flags=${build_flags[$1]-}
  for word in ${build_options[$name]}; do
    word=${word//@root@/$root}
    options+=("${word//@windows_prefixes@/${windows_prefixes-}}")
  done
  if [[ -n $flags ]]; then
    options+=("-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags")
  fi
  cmake -S "$root" -B "$root/build/test-$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNEL_BUILD_BENCH=OFF \
    "${options[@]}" >/dev/null
}

# junit_counts FILE: "passed failed skipped" from ctest's JUnit report, then one line per
# test that failed or was skipped. A test ctest could not run at all counts as failed; one
# that skipped itself (or is disabled) as skipped.
junit_counts() {
  python3 - "$1" <<'PY'
import sys
import xml.etree.ElementTree as tree
passed, failed, skipped, named = 0, 0, 0, []
for case in tree.parse(sys.argv[1]).getroot().iter("testcase"):
    status, skip = case.get("status"), case.find("skipped")
    if status == "run":
        passed += 1
    elif status == "disabled" or (skip is not None and skip.get("message", "").startswith("SKIP_")):
        skipped += 1
        named.append("skipped " + case.get("name"))
    else:
        failed += 1
        named.append("failed " + case.get("name"))
print(passed, failed, skipped)
for line in named:
    print(line)
PY
}

configure_and_test() {
  local name=$1
  local dir="$root/build/test-$name"
  local began=$SECONDS
  echo "=== $name build ==="
  # A build that fails is named at the end beside the totals of the others.
  if ! configure "$name" || ! cmake --build "$dir" -j "$jobs"; then
    echo "=== $name: the build failed ==="
    broken_builds="$broken_builds $name"
    return
  fi
  echo "=== $name tests (built in $((SECONDS - began)) s) ==="
  # A failing ctest must not end the script before its totals are counted.
  local status=0 report="$dir/ctest-junit.xml"
  rm -f "$report"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300 --output-junit "$report") || status=$?
  local counts passed failed skipped
  if [ ! -s "$report" ] || ! counts=$(junit_counts "$report"); then
    echo "=== $name: ctest ended (status $status) without its report: a test program did not list its tests ==="
    broken_builds="$broken_builds $name"
    return
  fi
  read -r passed failed skipped <<<"$(head -n 1 <<<"$counts")"
  local verdict test
  while read -r verdict test; do
    listed_tests+="  $name, $verdict: $test"$'\n'
  done < <(tail -n +2 <<<"$counts")
  [ "$status" -eq 0 ] && [ "$failed" -eq 0 ] || broken_builds="$broken_builds $name"
  passed_total=$((passed_total + passed))
  failed_total=$((failed_total + failed))
  skipped_total=$((skipped_total + skipped))
  echo "=== $name: $passed passed, $failed failed, $skipped skipped; took $((SECONDS - began)) s ==="
}
passed_total=0
failed_total=0
skipped_total=0
broken_builds=""
# The tests each build failed or skipped, named together after the last build.
listed_tests=""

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
  [ -n "${build_options[$build]+set}" ] || { echo "unknown build: $build (the builds: ${!build_options[*]})" >&2; exit 1; }
done
for build in $builds; do
  case $build in
    fuzz)
      if ! command -v clang++ >/dev/null 2>&1; then
        echo "=== fuzz: clang++ not found, skipped ==="
        continue
      fi
      dir="$root/build/test-fuzz"
      echo "=== fuzz build ==="
      configure fuzz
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
      windows_prefixes=$("$root/scripts/win_deps.sh" --print)
      wine_start
      configure_and_test windows
      wine_stop
      ;;
    *) configure_and_test "$build" ;;
  esac
done
[ -z "$listed_tests" ] || printf '%s' "$listed_tests"
totals="$passed_total passed, $failed_total failed, $skipped_total skipped"
if [ -n "$broken_builds" ]; then
  echo "test builds that failed:$broken_builds"
  echo "$totals"
  exit 1
fi
echo "all test builds passed: $builds"
echo "$totals"
