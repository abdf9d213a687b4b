#!/usr/bin/env bash
# Builds what the i686 Windows build needs from source, once: FFTW 3 from Debian's
# fftw3 source package as a DLL, zlib and libpng from Debian's zlib and libpng1.6
# source packages as static libraries (for voxsift's pictures), libsndfile with the
# codecs it reads (libogg, libvorbis, flac, opus, mpg123, lame) and libsoxr from their
# source packages as DLLs, the codecs inside libsndfile's (for reading any audio: LGPL
# libraries a user may replace, with their licences beside them), and GoogleTest from
# /usr/src/googletest; CLI11's headers (libcli11-dev) are copied apart from the rest of
# /usr/include, which holds the Linux C library's headers. Each lands in a folder of the cache keyed by its Debian version,
# so a second run skips it.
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
zlib_version=$(version_of zlib1g-dev)
png_version=$(version_of libpng-dev)
gtest_version=$(version_of googletest)
cli11_version=$(version_of libcli11-dev)
sndfile_version=$(version_of libsndfile1-dev)
soxr_version=$(version_of libsoxr-dev)
# FFTW's codelets for each instruction set it can pick at run time (its own CPU check,
# cpuid and xgetbv, keeps a processor without AVX on the SSE2 ones); the folder names them,
# so a build of other options in the cache is not taken for this one. The sets of Debian's
# Linux FFTW: its AVX2 codelets fuse multiply and add, which moved Windows' features up to
# 3.7e-14 away from Linux's (2.8e-16 without them), and were no faster at 20 ms.
fftw_simd="sse2 avx"
fftw_prefix="$cache/fftw3-$fftw_version-${fftw_simd// /-}"
# An epoch ("1:") is no part of a folder name.
zlib_prefix="$cache/zlib-${zlib_version#*:}"
png_prefix="$cache/libpng-${png_version#*:}"
gtest_prefix="$cache/googletest-$gtest_version"
cli11_prefix="$cache/cli11-$cli11_version"
# One folder for libsndfile, its codecs and libsoxr, named by the two DLLs a program links.
sound_prefix="$cache/sound-dll-${sndfile_version#*:}-soxr-${soxr_version#*:}"

# fetch_source PACKAGE VERSION FOLDER: unpacks that Debian source package below FOLDER
# and prints the unpacked folder on descriptor 3. The deb-src entries are our own, one
# for each suite the machine installs from (security updates too), in a private apt
# state, so the machine's sources and lists stay as they were; they go with FOLDER.
fetch_source() {
  local package=$1 version=$2 work=$3
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
  awk '
    function flush(   n, i, s) {
      if (uris != "" && types ~ /deb/) {
        n = split(suites, s, /[[:space:]]+/)
        for (i = 1; i <= n; i++) if (s[i] != "") print "deb-src [signed-by=" key "] " uris " " s[i] " main"
      }
      uris = ""; suites = ""; types = ""; key = "/usr/share/keyrings/debian-archive-keyring.gpg"
    }
    BEGIN { flush() }
    /^[[:space:]]*$/ { flush(); next }
    /^Types:/ { types = $0 }
    /^URIs:/ { uris = $2 }
    /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
    /^Signed-By:/ { key = $2 }
    END { flush() }
  ' /etc/apt/sources.list.d/*.sources > "$work/apt/sources.list" 2>/dev/null || true
  if [ ! -s "$work/apt/sources.list" ]; then
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian" \
      "$(. /etc/os-release && echo "$VERSION_CODENAME") main" > "$work/apt/sources.list"
  fi
  local apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=-"
                  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
                  -o "APT::Sandbox::User=root")
  apt-get "${apt_opts[@]}" update -qq || return 1
  # The installed version first; where a mirror lacks its source (security updates often),
  # the newest other one of the same upstream release, named in SOURCE_VERSION.
  local upstream=${version#*:} candidates tried
  upstream=${upstream%-*}
  candidates=$(apt-cache "${apt_opts[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -rV |
               awk -v want="$version" -v up="$upstream" '
                 { v = $0; sub(/^[0-9]+:/, "", v); sub(/-[^-]*$/, "", v) }
                 $0 != want && v == up')
  for tried in "$version" $candidates; do
    echo "fetching the $package $tried source package"
    # apt's own error lines stay in a file: a missing revision is expected here, and the
    # line below says what happens instead.
    if (cd "$work/src" && apt-get "${apt_opts[@]}" source -qq "$package=$tried" >/dev/null 2>"$work/apt-source.log"); then
      echo "$tried" > "$work/SOURCE_VERSION"
      find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1 >&3
      return 0
    fi
    if grep -q '404' "$work/apt-source.log"; then
      echo "the mirror no longer has the $package $tried source; trying another revision of $upstream"
    else
      echo "apt-get source $package=$tried failed: $(grep -m 1 '^E:' "$work/apt-source.log" || tail -n 1 "$work/apt-source.log")"
    fi
    rm -rf "$work/src" && mkdir -p "$work/src"
  done
  return 1
}

# fail TEXT: ends the script; the build functions run where errexit does not reach.
fail() { echo "win_deps.sh: $1" >&2; exit 1; }

build_fftw() {
  local work
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  local src
  src=$(fetch_source fftw3 "$fftw_version" "$work" 3>&1 1>&2) || fail "no source package of fftw3 to build"
  echo "building FFTW $fftw_version for $host"
  (cd "$src" &&
   ./configure --host=$host --prefix="$fftw_prefix.part" --enable-shared --disable-static \
     $(printf -- '--enable-%s ' $fftw_simd) --with-our-malloc --with-incoming-stack-boundary=2 \
     --disable-fortran --disable-doc \
     CC=$host-gcc-posix CFLAGS="-O2" LDFLAGS="-static-libgcc" >/dev/null &&
   make -j "$jobs" >/dev/null && make install >/dev/null) || fail "FFTW did not build"
  # The .pc file names the final folder, not the one it was installed into.
  sed -i "s|$fftw_prefix.part|$fftw_prefix|g" "$fftw_prefix.part/lib/pkgconfig/fftw3.pc"
  mv "$fftw_prefix.part" "$fftw_prefix"
}

build_zlib() {
  local work
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  local src
  src=$(fetch_source zlib "$zlib_version" "$work" 3>&1 1>&2) || fail "no source package of zlib to build"
  echo "building zlib $zlib_version for $host"
  # The library is its C files and nothing else; this source has no Windows makefile.
  mkdir -p "$zlib_prefix.part/include" "$zlib_prefix.part/lib"
  (cd "$src" &&
   for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
            trees uncompr zutil; do
     $host-gcc-posix -O2 -c "$c.c" -o "$work/$c.o" || exit 1
   done &&
   $host-ar rcs "$zlib_prefix.part/lib/libz.a" "$work"/*.o &&
   cp zlib.h zconf.h "$zlib_prefix.part/include/") || fail "zlib did not build"
  cp "$work/SOURCE_VERSION" "$zlib_prefix.part/"
  mv "$zlib_prefix.part" "$zlib_prefix"
}

build_png() {
  local work
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  local src
  src=$(fetch_source libpng1.6 "$png_version" "$work" 3>&1 1>&2) || fail "no source package of libpng1.6 to build"
  echo "building libpng $png_version for $host"
  (cd "$src" &&
   ./configure --host=$host --prefix="$png_prefix.part" --disable-shared --enable-static \
     CC=$host-gcc-posix CFLAGS="-O2" CPPFLAGS="-I$zlib_prefix/include" LDFLAGS="-L$zlib_prefix/lib" >/dev/null &&
   make -j "$jobs" >/dev/null && make install >/dev/null 2>&1) || fail "libpng did not build"
  sed -i "s|$png_prefix.part|$png_prefix|g" "$png_prefix.part/lib/pkgconfig/libpng16.pc" \
    "$png_prefix.part/bin/libpng16-config" "$png_prefix.part/lib/libpng16.la"
  cp "$work/SOURCE_VERSION" "$png_prefix.part/"
  mv "$png_prefix.part" "$png_prefix"
}

# unpack_unsigned PACKAGE VERSION FOLDER: where the mirror lacks a source package's
# upstream signature (.asc), apt-get source fetches the rest and stops; this unpacks what
# came, the upstream tarball with Debian's patches over it, and prints the folder on
# descriptor 3.
unpack_unsigned() {
  local package=$1 version=$2 work=$3 upstream orig debian dir patch
  upstream=${version#*:}
  upstream=${upstream%-*}
  mkdir -p "$work/unsigned"
  (cd "$work/unsigned" && apt-get -o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=-" \
     -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o "APT::Sandbox::User=root" \
     source --download-only -qq "$package=$version" >/dev/null 2>&1) || true
  orig=$(find "$work/unsigned" -maxdepth 1 -name "${package}_$upstream.orig.tar.*" ! -name '*.asc' | head -n 1)
  debian=$(find "$work/unsigned" -maxdepth 1 -name "${package}_${version#*:}.debian.tar.*" | head -n 1)
  [ -n "$orig" ] && [ -n "$debian" ] || return 1
  dir="$work/unsigned/$package-$upstream"
  mkdir -p "$dir" && tar -xf "$orig" -C "$dir" --strip-components=1 && tar -xf "$debian" -C "$dir" || return 1
  if [ -f "$dir/debian/patches/series" ]; then
    while read -r patch _; do
      case $patch in ''|'#'*) continue ;; esac
      patch -d "$dir" -p1 -s < "$dir/debian/patches/$patch" || return 1
    done < "$dir/debian/patches/series"
  fi
  echo "$version (unsigned upstream tarball)" > "$work/SOURCE_VERSION"
  echo "$dir" >&3
}

# sound_part NAME LIBRARY -- CONFIGURE...: fetches the source of the runtime package
# LIBRARY, the version the Linux build links (the first architecture's where several are
# installed), and builds it into the sound folder, with cmake when CONFIGURE begins with
# "cmake", else with its configure script; static libraries unless CONFIGURE asks for a
# shared one. Its licence texts and Debian's copyright file go to licences/SOURCE.
sound_part() {
  local name=$1 library=$2 source version work src
  shift 3
  read -r source version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$library" | head -n 1)
  work=$(mktemp -d)
  src=$(fetch_source "$source" "$version" "$work" 3>&1 1>&2) ||
    src=$(unpack_unsigned "$source" "$version" "$work" 3>&1 1>&2) ||
    { rm -rf "$work"; fail "no source package of $source to build"; }
  echo "building $name $version for $host"
  echo "$source $(cat "$work/SOURCE_VERSION")" >> "$sound_prefix.part/SOURCE_VERSIONS"
  mkdir -p "$sound_prefix.part/licences/$source"
  find "$src" -maxdepth 1 -type f \( -name 'COPYING*' -o -name 'LICENSE*' -o -name 'LICENCE*' -o -name 'AUTHORS' \) \
    -exec cp {} "$sound_prefix.part/licences/$source/" \;
  [ ! -f "$src/debian/copyright" ] || cp "$src/debian/copyright" "$sound_prefix.part/licences/$source/copyright"
  local flags="-O2 -msse2 -mfpmath=sse"
  if [ "$1" = cmake ]; then
    shift
    (cmake -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
       -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$sound_prefix.part" -DCMAKE_PREFIX_PATH="$sound_prefix.part" \
       -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="$flags" "$@" >/dev/null 2>&1 &&
     cmake --build "$work/build" -j "$jobs" >/dev/null && cmake --install "$work/build" >/dev/null) ||
      { rm -rf "$work"; fail "$name did not build"; }
  else
    (mkdir -p "$work/build" && cd "$work/build" &&
     "$src/configure" --host=$host --prefix="$sound_prefix.part" --disable-shared --enable-static \
       CC=$host-gcc-posix CFLAGS="$flags" "$@" >/dev/null &&
     make -j "$jobs" >/dev/null && make install >/dev/null) || { rm -rf "$work"; fail "$name did not build"; }
  fi
  rm -rf "$work"
}

build_sound() {
  mkdir -p "$sound_prefix.part"
  sound_part libogg libogg0 -- cmake -DINSTALL_DOCS=OFF
  sound_part libvorbis libvorbis0a -- cmake
  sound_part FLAC libflac12 -- cmake -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DBUILD_CXXLIBS=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF
  # No stack protector or fortified calls: MinGW would need libssp for them.
  sound_part opus libopus0 -- --disable-doc --disable-extra-programs --disable-stack-protector CPPFLAGS=-D_FORTIFY_SOURCE=0
  sound_part LAME libmp3lame0 -- --disable-frontend --disable-decoder
  sound_part mpg123 libmpg123-0 -- --with-cpu=sse --disable-components --enable-libmpg123 --disable-modules
  # The two LGPL libraries our modules call are DLLs, so that whoever has ours may put
  # builds of their own in their place; the codecs go into libsndfile's DLL.
  sound_part libsndfile libsndfile1 -- cmake -DBUILD_SHARED_LIBS=ON -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DINSTALL_MANPAGES=OFF \
    -DCMAKE_C_FLAGS="-O2 -msse2 -mfpmath=sse -DFLAC__NO_DLL" \
    -DCMAKE_C_STANDARD_LIBRARIES="-lshlwapi -lkernel32 -luser32 -ladvapi32"
  # (FLAC's functions from its static library; mpg123's file names go through shlwapi.)
  sound_part libsoxr libsoxr0 -- cmake -DBUILD_SHARED_LIBS=ON -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
  # The .pc files name the final folder, not the one they were installed into.
  sed -i "s|$sound_prefix.part|$sound_prefix|g" "$sound_prefix.part"/lib/pkgconfig/*.pc
  mv "$sound_prefix.part" "$sound_prefix"
}

stage_cli11() {
  echo "copying CLI11 $cli11_version for $host"
  mkdir -p "$cli11_prefix.part/include" "$cli11_prefix.part/lib/cmake/CLI11"
  cp -r /usr/include/CLI "$cli11_prefix.part/include/"
  cat > "$cli11_prefix.part/lib/cmake/CLI11/CLI11Config.cmake" <<'EOF'
# CLI11 is headers only: the copy beside this file, nothing of the build machine's /usr/include.
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include")
endif()
set(CLI11_FOUND TRUE)
EOF
  mv "$cli11_prefix.part" "$cli11_prefix"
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

rm -rf "$fftw_prefix.part" "$zlib_prefix.part" "$png_prefix.part" "$cli11_prefix.part" "$gtest_prefix.part" \
  "$sound_prefix.part"
[ -f "$fftw_prefix/lib/pkgconfig/fftw3.pc" ] || build_fftw
[ -f "$zlib_prefix/lib/libz.a" ] || build_zlib
[ -f "$png_prefix/lib/libpng.a" ] || build_png
[ -f "$cli11_prefix/lib/cmake/CLI11/CLI11Config.cmake" ] || stage_cli11
[ -f "$sound_prefix/lib/pkgconfig/sndfile.pc" ] || build_sound
[ -d "$gtest_prefix/lib/cmake/GTest" ] || build_gtest

[ "${1-}" = --print ] && echo "$fftw_prefix;$zlib_prefix;$png_prefix;$cli11_prefix;$gtest_prefix;$sound_prefix" >&3
exit 0
