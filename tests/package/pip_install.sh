#!/usr/bin/env bash
# Installs the Python package from the source as Python users do, with Debian's packaging
# tools and no index: `pip install --no-build-isolation` into one fresh virtual environment,
# a wheel of `python3 -m build --no-isolation --wheel` into another; then uses each from a
# folder outside the source, without LD_LIBRARY_PATH: it loads its libraries from its own
# folder, gives the tool's values and carries the project's version. Linux.
#   pip_install.sh SOURCE_DIR BUILD_DIR PYTHON3 TOOL
set -euo pipefail
source_dir=$1 build_dir=$2 python=$3 tool=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Both builds work in one folder outside the source: pip's compiles the libraries, the
# wheel's finds CMake's build up to date.
export VOXSIFT_BUILD_DIR=$work/build
fail() { echo "FAILED: $*" >&2; exit 1; }
# run LOG COMMAND...: runs it in the work folder, showing its output only when it fails.
run() {
  local log=$1
  shift
  (cd "$work" && "$@") >"$work/$log" 2>&1 || { cat "$work/$log" >&2; fail "$* failed"; }
}
unset LD_LIBRARY_PATH PYTHONPATH PYTHONHOME
export PIP_NO_INDEX=1 PIP_NO_CACHE_DIR=1 PIP_DISABLE_PIP_VERSION_CHECK=1 CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
version=$(sed -nE 's/^project\(varnel VERSION ([0-9.]+).*/\1/p' "$source_dir/CMakeLists.txt")
debian_version=$(sed -nE 's/^set\(CPACK_PACKAGE_VERSION "(.*)"\)$/\1/p' "$build_dir/CPackConfig.cmake")
[ -n "$version" ] && [ -n "$debian_version" ] || fail "no version in CMakeLists.txt or CPackConfig.cmake"

run venv-pip.log "$python" -m venv --system-site-packages "$work/pip-env"
run pip.log "$work/pip-env/bin/python" -m pip install --no-build-isolation "$source_dir"

run build.log "$python" -m build --no-isolation --wheel --outdir "$work/dist" "$source_dir"
wheel=$work/dist/voxsift-$version-py3-none-$("$python" -c 'import sysconfig; print(sysconfig.get_platform().replace("-", "_"))').whl
[ -f "$wheel" ] || fail "no $(basename "$wheel") among: $(ls "$work/dist")"
# The package folder whole: its modules and its libraries as files under their sonames.
"$python" - "$wheel" "$source_dir/python/voxsift" "${version%.*}" <<'PY' || fail "the wheel does not hold the package as it should"
import os, re, stat, sys, zipfile
wheel, source, soversion = sys.argv[1:]
entries = zipfile.ZipFile(wheel).infolist()
links = [e.filename for e in entries if stat.S_ISLNK(e.external_attr >> 16)]
assert not links, links
names = {e.filename for e in entries if not e.filename.startswith("voxsift-")}
modules = {"voxsift/" + name for name in os.listdir(source) if name.endswith(".py")} | {"voxsift/_config.py"}
assert modules <= names, modules - names
libraries = names - modules
assert "voxsift/libvarnel.voxsift.native.so." + soversion in libraries, libraries
odd = [name for name in libraries if not re.fullmatch(r"voxsift/lib[a-z.]+\.so\." + re.escape(soversion), name)]
assert not odd, odd
PY
run venv-wheel.log "$python" -m venv --system-site-packages "$work/wheel-env"
run wheel.log "$work/wheel-env/bin/python" -m pip install "$wheel"
# What the builds made is gone: the installed packages stand alone.
rm -rf "$VOXSIFT_BUILD_DIR" "$work/dist"

# The tool and the package read the same plans, so they give the same bits.
export XDG_CACHE_HOME=$work/cache
run tool.log "$tool" analyze "$source_dir/examples/chirp_vowels.wav" -o "$work/tool.npy"
"$tool" --version | grep -qF "$version" || fail "voxsift --version does not say $version"
for env in pip-env wheel-env; do
  (cd "$work" && "$work/$env/bin/python" - "$work/$env" "$version" "$debian_version" \
    "$source_dir/examples/chirp_vowels.wav" "$work/tool.npy" <<'PY') || fail "the package installed into $env failed"
import importlib.metadata, os, sys
import numpy, voxsift
env, version, debian_version, wav, expected = sys.argv[1:]
package = os.path.dirname(voxsift.__file__)
assert package.startswith(os.path.join(env, "lib", "")), package
assert voxsift.__version__ == importlib.metadata.version("voxsift") == version == debian_version, \
    (voxsift.__version__, importlib.metadata.version("voxsift"), version, debian_version)
assert numpy.array_equal(voxsift.analyze_file(wav), numpy.load(expected))
mapped = {line.split()[-1] for line in open("/proc/self/maps") if "libvarnel" in line}
assert mapped and {os.path.dirname(path) for path in mapped} == {package}, mapped
PY
done
# Both ways install the same files.
listing() { (cd "$1"/lib/python3*/site-packages/voxsift && find . -name __pycache__ -prune -o -type f -print | sort); }
[ "$(listing "$work/pip-env")" = "$(listing "$work/wheel-env")" ] || fail "pip and the wheel installed other files"
echo "pip and the wheel installed voxsift $version"
