#!/usr/bin/env bash
# Installs the Debian packages a job needs, when any is missing. Everything it reports
# goes to standard error, so a job's standard output holds only its result.
#   deps.sh            what building and running the voxsift host needs (the main job)
#   deps.sh deb        that, and what building the Debian packages needs (scripts/package.sh)
#   deps.sh pip        that, and what `pip install .` and `python3 -m build` need offline
#   deps.sh test       that, what the Linux test builds need, and what the packages' tests need
#   deps.sh windows    that, and the i686 Windows toolchain, Wine, and FFTW 3 and
#                      GoogleTest built for it (cached, see scripts/win_deps.sh)
set -euo pipefail
exec 3>&1 1>&2

here=$(cd "$(dirname "$0")" && pwd)

main_packages=(build-essential cmake pkg-config libfftw3-dev libcli11-dev libpng-dev libsndfile1-dev libsoxr-dev)
# What cpack's Debian generator calls: dpkg-shlibdeps and file.
deb_packages=(dpkg-dev file)
# Building and installing the Python package with pip, without an index: the virtual
# environment, pip, the build frontend and setuptools' backend from Debian.
pip_packages=(python3 python3-numpy python3-venv python3-pip python3-setuptools python3-wheel python3-build)
# The tests also render the manual page (man-db), build the Debian packages, install the
# Python package with pip and run it on a Dask cluster.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev python3-scipy python3-pytest clang libclang-rt-14-dev
               man-db "${deb_packages[@]}" "${pip_packages[@]}" python3-dask python3-distributed)
windows_packages=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
                  wine wine32 dpkg-dev googletest)

packages=("${main_packages[@]}")
windows=0
for mode in "$@"; do
  case $mode in
    deb)     packages+=("${deb_packages[@]}") ;;
    pip)     packages+=("${pip_packages[@]}") ;;
    test)    packages+=("${test_packages[@]}") ;;
    windows) packages+=("${test_packages[@]}" "${windows_packages[@]}"); windows=1 ;;
    *) echo "deps.sh: unknown mode: $mode" >&2; exit 2 ;;
  esac
done

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  SUDO="none"
fi
apt_get() {
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"
}

# wine32 is an i386 package: the machine must know that architecture first.
if [ $windows -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  [ "$SUDO" = none ] && { echo "the i386 architecture is needed for wine32 and there are no root rights" >&2; exit 1; }
  echo "adding the i386 architecture for wine32"
  $SUDO dpkg --add-architecture i386
  apt_get update -qq
fi

# Modes share packages (test and windows both take the test packages): each is named once.
missing=()
declare -A seen=()
for p in "${packages[@]}"; do
  [ -z "${seen[$p]+once}" ] || continue
  seen[$p]=1
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  if [ "$SUDO" = none ]; then
    echo "missing packages (${missing[*]}) and no root rights to install them" >&2
    exit 1
  fi
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ $windows -eq 1 ]; then
  SUDO=$SUDO "$here/win_deps.sh"
fi
