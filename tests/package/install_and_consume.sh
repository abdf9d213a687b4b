#!/usr/bin/env bash
# Installs the build to a prefix of its own, checks that what is installed stands alone,
# and builds small consumers with find_package and with pkg-config. Linux only.
#   install_and_consume.sh SOURCE_DIR BUILD_DIR C_COMPILER CXX_COMPILER PYTHON3
set -euo pipefail
source_dir=$1 build_dir=$2 cc=$3 cxx=$4 python=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAILED: $*" >&2; exit 1; }
expected=$(sed -nE 's/^project\(varnel VERSION ([0-9.]+).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$expected" ] || fail "no project version in CMakeLists.txt"

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
# lib, or the multiarch folder of a build configured for /usr.
pc_file=$(cd "$prefix" && find lib* -path '*/pkgconfig/varnel-voxsift.pc' | head -n 1)
[ -n "$pc_file" ] || fail "no varnel-voxsift.pc installed"
libdir=$(dirname "$(dirname "$pc_file")")

# Only the public headers, each compiling on its own from the installed tree.
[ -f "$prefix/include/voxsift.h" ] || fail "include/voxsift.h is not installed"
internal=$(find "$prefix/include" -name '*_impl.h' -o -name 'log_guard.h' -o -name '*.cpp')
[ -z "$internal" ] || fail "internal files installed: $internal"
for standard in c89 c99; do
  echo '#include <voxsift.h>' | "$cc" -std=$standard -pedantic-errors -Wall -Wextra -Werror -fsyntax-only \
    -I"$prefix/include" -x c - || fail "the installed voxsift.h does not compile as $standard"
done
count=0
while IFS= read -r header; do
  echo "#include <${header#"$prefix/include/"}>" |
    "$cxx" -std=c++17 -Wall -Werror -fsyntax-only -I"$prefix/include" -x c++ - || fail "$header does not compile alone"
  count=$((count + 1))
done < <(find "$prefix/include" -name '*.h')
[ "$count" -gt 20 ] || fail "only $count headers installed"

# The tool runs from the prefix: every library it needs resolves inside it.
tool=$prefix/bin/voxsift
if [ -x "$tool" ]; then
  outside=$(env -u LD_LIBRARY_PATH ldd "$tool" | grep -E 'varnel|not found' | grep -v " $prefix/" || true)
  [ -z "$outside" ] || fail "the installed tool loads from outside the prefix: $outside"
  version=$(env -u LD_LIBRARY_PATH "$tool" --version)
  case $version in *"$expected"*) ;; *) fail "voxsift --version says '$version', not $expected" ;; esac
  cmp <(env -u LD_LIBRARY_PATH "$tool" analyze "$source_dir/examples/chirp_vowels.wav") \
      <("$build_dir/bin/voxsift" analyze "$source_dir/examples/chirp_vowels.wav") \
    || fail "the installed tool analyses differently from the built one"
fi

# A C consumer through find_package, another through pkg-config: each writes, checks,
# loads and analyses a WAV file and frees what it loaded.
cmake -S "$source_dir/tests/package/consumer" -B "$work/consumer" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" -DEXPECTED_VERSION="$expected" >/dev/null \
  || fail "the find_package consumer does not configure"
cmake --build "$work/consumer" >/dev/null
"$work/consumer/consume_voxsift" "$work/a.wav" || fail "the find_package consumer failed"
"$work/consumer/consume_common" || fail "the find_package C++ consumer of the common library failed"

export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ "$(pkg-config --modversion varnel-voxsift)" = "$expected" ] || fail "varnel-voxsift.pc has another version"
# The paths as a user would write them, no "pkgconfig/../.." in them.
for module in varnel-voxsift:varnel.voxsift.native varnel-common:varnel.native.common; do
  flags=$(pkg-config --cflags --libs "${module%%:*}" | xargs)
  [ "$flags" = "-I$prefix/include -L$prefix/$libdir -l${module#*:}" ] || fail "${module%%:*}.pc gives '$flags'"
done
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Werror "$source_dir/tests/package/consumer/consume_voxsift.c" -o "$work/pc_voxsift" \
  $(pkg-config --cflags --libs varnel-voxsift) -Wl,-rpath,"$prefix/$libdir"
"$work/pc_voxsift" "$work/b.wav" || fail "the pkg-config consumer failed"
# The README's C consumer, built as the README says: the rpath from pkg-config, since this
# prefix is outside the loader's path. Its values are the tool's (to rounding: each process
# plans its transforms for itself).
consumer=$source_dir/tests/package/consumer/analyze_wav.c
"$python" - "$consumer" "$source_dir/README.md" <<'PY' || fail "README.md does not show tests/package/consumer/analyze_wav.c as it is"
import sys
program, readme = (open(name).read() for name in sys.argv[1:])
block = "\n".join("    " + line if line else "" for line in program.splitlines())
assert block in readme
PY
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Werror "$consumer" -o "$work/analyze_wav" \
  $(pkg-config --cflags --libs varnel-voxsift) -Wl,-rpath,"$(pkg-config --variable=libdir varnel-voxsift)"
env -u LD_LIBRARY_PATH "$work/analyze_wav" "$source_dir/examples/chirp_vowels.wav" >"$work/consumer.csv" \
  || fail "the README's consumer failed"
XDG_CACHE_HOME=$work/cache "$build_dir/bin/voxsift" analyze "$source_dir/examples/chirp_vowels.wav" >"$work/tool.csv"
"$python" - "$work/consumer.csv" "$work/tool.csv" <<'PY' || fail "the README's consumer gives other values than the tool"
import sys, numpy
mine, tool = (numpy.loadtxt(name, delimiter=",", ndmin=2) for name in sys.argv[1:])
assert mine.shape == tool.shape == (149, 20), (mine.shape, tool.shape)
assert numpy.allclose(mine, tool, rtol=1e-12, atol=1e-12), abs(mine - tool).max()
PY
# shellcheck disable=SC2046
"$cxx" -std=c++17 -Wall -Werror "$source_dir/tests/package/consumer/consume_common.cpp" -o "$work/pc_common" \
  $(pkg-config --cflags --libs varnel-common) -Wl,-rpath,"$prefix/$libdir"
"$work/pc_common" || fail "the pkg-config C++ consumer of the common library failed"

# The installed Python package finds its library from the prefix.
PYTHONPATH=$prefix/lib/python3/dist-packages "$python" - "$expected" "$work/a.wav" <<'PY' || fail "the installed Python package failed"
import sys, voxsift
assert voxsift.__version__ == sys.argv[1], voxsift.__version__
assert voxsift.__file__.startswith(sys.argv[2].rsplit("/", 1)[0]), voxsift.__file__
assert voxsift.analyze(voxsift.load_wav(sys.argv[2])).shape == (24, 20)
# listen runs in the process, on the engine's libraries of the same prefix.
with voxsift.listen("127.0.0.1:0", seconds=1) as listening:
    assert listening.address.startswith("127.0.0.1:"), listening.address
PY
echo "installed, $count headers compile alone, consumers built and ran"
