#!/usr/bin/env bash
# Builds the packages of what `cmake --install` installs, and prints their paths:
#   package.sh deb   Debian packages for this machine (CPack, into build/packages):
#                    libvarnelX.Y, libvarnel-dev, voxsift, python3-voxsift
#   package.sh zip   the 32-bit Windows zip varnel-VERSION-win32.zip (into build/packages)
# Missing Debian packages are installed first (scripts/deps.sh); what the builds report
# goes to standard error; VARNEL_JOBS=N sets the parallel jobs (default: the processors).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
out=$root/build/packages
jobs=${VARNEL_JOBS:-$(nproc)}

case ${1-} in
  deb)
    "$root/scripts/deps.sh" deb
    dir=$root/build/deb
    # /usr as Debian installs: the libraries go to the multiarch folder.
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF >&2
    generator=DEB
    ;;
  zip)
    "$root/scripts/deps.sh" windows
    dir=$root/build/windows-zip
    cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
      -DCMAKE_PREFIX_PATH="$("$root/scripts/win_deps.sh" --print)" \
      -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF >&2
    generator=ZIP
    ;;
  *) echo "usage: scripts/package.sh deb|zip" >&2; exit 2 ;;
esac
cmake --build "$dir" -j "$jobs" >&2
mkdir -p "$out"
(cd "$dir" && cpack -G $generator -B "$dir/cpack") >&2
# cpack's own working folder stays in the build folder; the packages go to build/packages.
for file in "$dir"/cpack/*.deb "$dir"/cpack/*.zip; do
  [ -f "$file" ] || continue
  mv -f "$file" "$out/"
  echo "$out/$(basename "$file")"
done
