#!/usr/bin/env bash
# Builds the Debian packages of this build (cpack -G DEB), checks their contents against
# what `cmake --install` installs and their control data, then runs the tool, the Python
# package, the manual page and a pkg-config consumer from a folder they are unpacked into.
# Linux, for a build configured with -DCMAKE_INSTALL_PREFIX=/usr.
#   debian_packages.sh SOURCE_DIR BUILD_DIR C_COMPILER PYTHON3
set -euo pipefail
source_dir=$1 build_dir=$2 cc=$3 python=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
version=$(sed -nE 's/^project\(varnel VERSION ([0-9.]+).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
soversion=${version%.*}
revision=$version-1
arch=$(dpkg --print-architecture)
lib=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
python_dir=usr/lib/python3/dist-packages/voxsift
library=libvarnel$soversion
sonames=()
for name in native.common native.net native.engine native.multimedia voxsift.native voxsift.kit; do
  sonames+=("libvarnel.$name.so.$soversion")
done

(cd "$build_dir" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack -G DEB failed"; }

# package|files it holds, among others|what its Depends field names
packages=(
  "$library|${sonames[*]/#/$lib/}|libc6 libstdc++6 libfftw3-double3 libsndfile1 libsoxr0"
  "libvarnel-dev|usr/include/voxsift.h usr/include/varnel/common/log/i_log.h $lib/libvarnel.voxsift.native.so $lib/pkgconfig/varnel-voxsift.pc $lib/pkgconfig/varnel-common.pc $lib/cmake/varnel/varnelConfig.cmake|$library=$revision"
  "voxsift|usr/bin/voxsift usr/share/man/man1/voxsift.1.gz usr/share/bash-completion/completions/voxsift|$library=$revision libpng16-16 libfftw3-double3 libsndfile1 libsoxr0 libc6"
  "python3-voxsift|$python_dir/__init__.py $python_dir/_config.py|$library=$revision python3 python3-numpy"
)
expected_files=""
for row in "${packages[@]}"; do
  IFS='|' read -r package files depends <<<"$row"
  deb=$work/out/${package}_${revision}_$arch.deb
  [ -f "$deb" ] || fail "no $(basename "$deb") among: $(cd "$work/out" && echo *.deb)"
  expected_files+="$(basename "$deb") "
  for field in Package:$package Version:$revision Architecture:$arch; do
    value=$(dpkg-deb -f "$deb" "${field%%:*}")
    [ "$value" = "${field#*:}" ] || fail "$package: ${field%%:*} is '$value', not '${field#*:}'"
  done
  for field in Maintainer Description Section; do
    [ -n "$(dpkg-deb -f "$deb" $field)" ] || fail "$package has no $field"
  done
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$work/$package.files"
  for file in $files; do
    grep -qxF "$file" "$work/$package.files" || fail "$package does not hold $file"
  done
  # Each a package name, or name=version for an exact dependency.
  dependencies=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -E 's/^ +//; s/ \(= (.*)\)$/=\1/; s/ \(.*\)$//')
  for wanted in $depends; do
    grep -qxF "$wanted" <<<"$dependencies" || fail "$package: Depends '$(dpkg-deb -f "$deb" Depends)' lacks $wanted"
  done
done
found=$(cd "$work/out" && echo *.deb)
[ "$(tr ' ' '\n' <<<"$found" | sort | xargs)" = "$(tr ' ' '\n' <<<"$expected_files" | sort | xargs)" ] \
  || fail "cpack made $found, not $expected_files"

# The libraries by their sonames only; the names a linker takes are the -dev package's.
grep -v "^$lib/libvarnel\.[a-z.]*\.so\.$soversion\(\.[0-9]*\)\?$" "$work/$library.files" && fail "$library holds more than its libraries"
grep -q '\.so$' "$work/$library.files" && fail "$library holds a link name"
dpkg-deb -e "$work/out/${library}_${revision}_$arch.deb" "$work/control"
for soname in "${sonames[@]}"; do
  grep -qxF "${soname%.so.*} $soversion $library (>= $revision)" "$work/control/shlibs" || fail "the shlibs file lacks $soname"
done
grep -qx "activate-noawait ldconfig" "$work/control/triggers" || fail "$library does not have dpkg run ldconfig when installed"

# Together the packages hold what `cmake --install` installs, each file once.
DESTDIR=$work/staged cmake --install "$build_dir" >/dev/null
(cd "$work/staged" && find . ! -type d | sed 's|^\./||' | sort) >"$work/installed.files"
for row in "${packages[@]}"; do cat "$work/${row%%|*}.files"; done | sort >"$work/packaged.files"
twice=$(uniq -d "$work/packaged.files")
[ -z "$twice" ] || fail "in two packages: $twice"
diff "$work/installed.files" "$work/packaged.files" >"$work/difference" ||
  fail "the packages (>) differ from the install (<): $(cat "$work/difference")"

# Unpacked into one folder, as apt would lay them out below /.
root=$work/root
for deb in "$work/out"/*.deb; do dpkg-deb -x "$deb" "$root"; done
for soname in "${sonames[@]}"; do
  [ "$(readelf -d "$root/$lib/$soname" | sed -nE 's/.*Library soname: \[(.*)\]/\1/p')" = "$soname" ] ||
    fail "$lib/$soname does not carry that soname"
done
tool=$root/usr/bin/voxsift
outside=$(env -u LD_LIBRARY_PATH ldd "$tool" | awk '/varnel|not found/ { print $3 }' | xargs -r realpath -m | grep -v "^$root/$lib/" || true)
[ -z "$outside" ] || fail "the packaged tool loads from outside the packages: $outside"
[ "$(env -u LD_LIBRARY_PATH "$tool" --version)" = "voxsift $version" ] || fail "the packaged voxsift --version says otherwise"
man -l "$root/usr/share/man/man1/voxsift.1.gz" 2>"$work/man.err" | grep -q 'voxsift analyze' ||
  fail "the packaged manual page does not render: $(cat "$work/man.err")"
PYTHONPATH=$root/usr/lib/python3/dist-packages "$python" - "$root" "$version" "$source_dir/examples/chirp_vowels.wav" <<'PY' ||
import sys, voxsift
root, version, example = sys.argv[1:]
assert voxsift.__version__ == version, voxsift.__version__
assert voxsift.__file__.startswith(root), voxsift.__file__
assert voxsift.analyze(voxsift.load_wav(example)).shape == (149, 20)
for name in ("libvarnel.voxsift.native", "libvarnel.voxsift.kit"):
    loaded = [line.split()[-1] for line in open("/proc/self/maps") if name in line]
    assert loaded and all(path.startswith(root) for path in loaded), loaded
PY
  fail "the packaged Python package does not work from the packages' folder"
# The pkg-config files name /usr, where the packages install; the unpacked folder stands in for it.
for pc in varnel-voxsift varnel-common; do
  grep -qx "prefix=/usr" "$root/$lib/pkgconfig/$pc.pc" || fail "$pc.pc does not name the prefix /usr"
done
# Installed and purged by dpkg in a root of its own (its maintainer scripts see it as
# DPKG_ROOT): the bytecode that importing the package wrote goes with the package, and
# the name no longer imports.
dpkg_root=$work/dpkg-root
mkdir -p "$dpkg_root/var/lib/dpkg/info" "$dpkg_root/var/lib/dpkg/updates"
touch "$dpkg_root/var/lib/dpkg/status"
in_root() {
  dpkg --root="$dpkg_root" --force-not-root --force-script-chrootless --force-depends "$@" >>"$work/dpkg.log" 2>&1 ||
    fail "dpkg $* in a root of its own failed: $(cat "$work/dpkg.log")"
}
in_root -i "$work/out/${library}_${revision}_$arch.deb" "$work/out/python3-voxsift_${revision}_$arch.deb"
site=$dpkg_root/usr/lib/python3/dist-packages
env -u PYTHONDONTWRITEBYTECODE PYTHONPATH="$site" "$python" -c "import voxsift; voxsift.check_wav('$source_dir/examples/chirp_vowels.wav')" ||
  fail "the package dpkg installed does not import"
ls "$site/voxsift/__pycache__/"*.pyc >/dev/null 2>&1 || fail "importing the package wrote no bytecode"
in_root -P python3-voxsift
[ ! -e "$site/voxsift" ] || fail "purging python3-voxsift left $(cd "$site" && find voxsift | xargs)"
if PYTHONPATH=$site "$python" -c "import voxsift" 2>/dev/null; then fail "voxsift still imports after the purge"; fi

# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Werror "$source_dir/tests/package/consumer/analyze_wav.c" -o "$work/analyze_wav" \
  $(PKG_CONFIG_PATH=$root/$lib/pkgconfig pkg-config --define-variable=prefix="$root/usr" --cflags --libs varnel-voxsift) ||
  fail "the pkg-config consumer does not build"
LD_LIBRARY_PATH=$root/$lib "$work/analyze_wav" "$source_dir/examples/chirp_vowels.wav" | wc -l | grep -qx 149 ||
  fail "the pkg-config consumer does not analyse"
echo "packages: $found"
