#!/usr/bin/env bash
# Builds what the i686 Windows build needs from source, once: FFTW 3 from Debian's
# fftw3 source package as a DLL, and GoogleTest from /usr/src/googletest. Each lands
# in a folder of the cache keyed by its Debian version, so a second run skips it.
#   win_deps.sh           builds what is missing (reports on standard error)
#   win_deps.sh --print   the same, then prints the install folders, ';'-separated
# The cache is ${VARNEL_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnel-win}.
set -euo pipefail
exec 3>&1 1>&2

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${VARNEL_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnel-win}
host=i686-w64-mingw32
jobs=${VARNEL_JOBS:-4}
SUDO=${SUDO-}
[ "$SUDO" = none ] && SUDO=""
mkdir -p "$cache"

version_of() { dpkg-query -W -f='${source:Version}' "$1"; }

fftw_version=$(version_of libfftw3-dev)
gtest_version=$(version_of googletest)
fftw_prefix="$cache/fftw3-$fftw_version"
gtest_prefix="$cache/googletest-$gtest_version"

build_fftw() {
  local work
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  # A deb-src entry of our own, in a private apt state, so the machine's sources and
  # lists stay as they were; it goes away with the work folder.
  local uris suites
  uris=$(sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
  suites=$(sed -n 's/^Suites:[[:space:]]*//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
  [ -n "$uris" ] || uris=http://deb.debian.org/debian
  [ -n "$suites" ] || suites=$(. /etc/os-release && echo "$VERSION_CODENAME")
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
  cat > "$work/apt/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uris ${suites%% *} main
EOF
  local apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=-"
                  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
                  -o "APT::Sandbox::User=root")
  echo "fetching the fftw3 $fftw_version source package"
  apt-get "${apt_opts[@]}" update -qq
  (cd "$work/src" && apt-get "${apt_opts[@]}" source -qq "fftw3=$fftw_version")
  local src
  src=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'fftw3-*' | head -n 1)
  echo "building FFTW $fftw_version for $host"
  (cd "$src" &&
   ./configure --host=$host --prefix="$fftw_prefix.part" --enable-shared --disable-static \
     --enable-sse2 --with-our-malloc --with-incoming-stack-boundary=2 \
     --disable-fortran --disable-doc \
     CC=$host-gcc-posix CFLAGS="-O2" LDFLAGS="-static-libgcc" >/dev/null &&
   make -j "$jobs" >/dev/null && make install >/dev/null)
  # The .pc file names the final folder, not the one it was installed into.
  sed -i "s|$fftw_prefix.part|$fftw_prefix|g" "$fftw_prefix.part/lib/pkgconfig/fftw3.pc"
  mv "$fftw_prefix.part" "$fftw_prefix"
}

build_gtest() {
  local work
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  echo "building GoogleTest $gtest_version for $host"
  cmake -S /usr/src/googletest -B "$work" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest_prefix.part" -DBUILD_SHARED_LIBS=OFF \
    -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$work" -j "$jobs" >/dev/null
  cmake --install "$work" >/dev/null
  mv "$gtest_prefix.part" "$gtest_prefix"
}

rm -rf "$fftw_prefix.part" "$gtest_prefix.part"
[ -f "$fftw_prefix/lib/pkgconfig/fftw3.pc" ] || build_fftw
[ -d "$gtest_prefix/lib/cmake/GTest" ] || build_gtest

[ "${1-}" = --print ] && echo "$fftw_prefix;$gtest_prefix" >&3
exit 0
