#!/usr/bin/env bash
# Builds the Windows zip of this build (cpack -G ZIP), unpacks it into a fresh folder and
# checks that it is all a host needs: every DLL its programs import is in it or Windows'
# own, the .def lists what the analysis DLL exports, voxsift.exe runs and analyses from
# there under Wine, and a C host built from its headers and an import library made from
# the .def (as an MSVC host makes one with lib /def) runs beside its DLLs.
#   windows_zip.sh SOURCE_DIR BUILD_DIR OBJDUMP C_COMPILER DLLTOOL
set -euo pipefail
source_dir=$1 build_dir=$2 objdump=$3 cc=$4 dlltool=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
wine_run=$source_dir/scripts/wine_run.sh
version=$(sed -nE 's/^project\(varnel VERSION ([0-9.]+).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
name=varnel-$version-win32

(cd "$build_dir" && cpack -G ZIP -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack -G ZIP failed"; }
[ "$(cd "$work/out" && echo *.zip)" = "$name.zip" ] || fail "cpack made $(cd "$work/out" && echo *.zip), not $name.zip"
mkdir "$work/fresh"
(cd "$work/fresh" && cmake -E tar xf "$work/out/$name.zip") || fail "$name.zip does not unpack"
top=$work/fresh/$name
[ -d "$top" ] || fail "$name.zip has no folder $name"

libraries="varnel.native.common varnel.native.net varnel.native.engine varnel.native.multimedia varnel.voxsift.native"
for file in bin/voxsift.exe bin/libfftw3-3.dll bin/varnel.voxsift.kit.dll bin/libsndfile.dll bin/libsoxr.dll \
            licences/third_party_sound.txt licences/libsndfile/COPYING licences/libsoxr/LICENCE licences/mpg123/COPYING \
            licences/lame/COPYING include/voxsift.h include/varnel/common/log/i_log.h \
            lib/varnel.voxsift.native.def $(for l in $libraries; do echo "bin/$l.dll lib/$l.dll.a"; done); do
  [ -f "$top/$file" ] || fail "$name.zip lacks $file"
done

# Whatever a program or DLL of bin imports is beside it or Windows' own.
windows_own="kernel32.dll msvcrt.dll user32.dll advapi32.dll ntdll.dll ws2_32.dll shell32.dll ole32.dll shlwapi.dll"
shipped=$(cd "$top/bin" && ls | tr 'A-Z' 'a-z')
for module in "$top"/bin/*.dll "$top"/bin/*.exe; do
  imports=$("$objdump" -p "$module" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
  [ -n "$imports" ] || fail "$(basename "$module") imports nothing objdump can read"
  for dll in $imports; do
    case " $windows_own " in *" $dll "*) continue ;; esac
    [[ $dll == api-ms-win-* ]] && continue
    grep -qxF "$dll" <<<"$shipped" || fail "$(basename "$module") needs $dll, which the zip lacks"
  done
done

# The .def names the DLL and exactly its exports.
def=$top/lib/varnel.voxsift.native.def
grep -qx 'LIBRARY varnel.voxsift.native.dll' "$def" || fail "the .def does not name varnel.voxsift.native.dll"
listed=$(sed -n '/^EXPORTS/,$p' "$def" | sed '1d; s/^[[:space:]]*//; s/[[:space:]].*//; /^;/d; /^$/d' | sort)
exported=$("$objdump" -p "$top/bin/varnel.voxsift.native.dll" |
           awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 } on { print $NF }' | sort)
[ "$(wc -l <<<"$listed")" -eq 11 ] || fail "the .def lists $(wc -l <<<"$listed") exports, not 11"
[ "$listed" = "$exported" ] || fail "the .def lists $(xargs <<<"$listed"), the DLL exports $(xargs <<<"$exported")"

# From the fresh folder under Wine: the tool, then a host of our own beside the DLLs.
cp "$source_dir/examples/chirp_vowels.wav" "$work/fresh/call.wav"
cd "$work/fresh"
[ "$(env -u WINEPATH "$wine_run" "$top/bin/voxsift.exe" --version)" = "voxsift $version" ] ||
  fail "voxsift.exe --version from the zip says otherwise"
env -u WINEPATH "$wine_run" "$top/bin/voxsift.exe" analyze call.wav -o tool.csv || fail "voxsift.exe analyze from the zip failed"
"$dlltool" -d "$def" -l "$work/voxsift_from_def.a" || fail "no import library from the .def"
"$cc" -std=c99 -Wall -Werror -I"$top/include" "$source_dir/tests/package/consumer/analyze_wav.c" \
  "$work/voxsift_from_def.a" -o "$top/bin/analyze_wav.exe" || fail "a host does not build from the zip"
env -u WINEPATH "$wine_run" "$top/bin/analyze_wav.exe" call.wav >host.csv || fail "the host beside the zip's DLLs failed"
# 149 frames of 20 values from both, the same to rounding (each process plans for itself).
awk -F, 'NR == FNR { for (i = 1; i <= NF; i++) want[FNR, i] = $i; fields[FNR] = NF; rows = FNR; next }
         { if (NF != 20 || fields[FNR] != 20) exit 1
           for (i = 1; i <= NF; i++) { d = $i - want[FNR, i]; if (d < 0) d = -d
                                        if (d > 1e-12 * (1 + (want[FNR, i] < 0 ? -want[FNR, i] : want[FNR, i]))) exit 1 } }
         END { exit !(rows == 149 && FNR == 149) }' tool.csv host.csv ||
  fail "the tool and the host from the zip do not give the same 149 frames of 20 values"
echo "$name.zip: $(cd "$top" && find . -type f | wc -l) files; voxsift.exe and a host ran from it"
