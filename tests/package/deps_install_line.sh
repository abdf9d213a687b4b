#!/usr/bin/env bash
# scripts/deps.sh as scripts/test.sh calls it for every build, on a machine that has none
# of the packages: the line it prints and the packages it asks apt-get for name each
# package once. The package tools are stand-ins that only record what they were asked.
#   deps_install_line.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

mkdir -p "$work/scripts" "$work/bin"
cp "$source_dir/scripts/deps.sh" "$work/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$work/scripts/win_deps.sh"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho i386\n' >"$work/bin/dpkg"
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
printf '#!/bin/sh\necho "$*" >>"%s/apt-get.log"\n' "$work" >"$work/bin/apt-get"
chmod +x "$work/scripts/"*.sh "$work/bin/"*
modes=$(sed -nE 's|.*\*" windows "\*\) +"\$root/scripts/deps.sh" ([a-z ]+) ;;|\1|p' "$source_dir/scripts/test.sh")
[ -n "$modes" ] || fail "scripts/test.sh no longer calls deps.sh as this test expects"
# shellcheck disable=SC2086
PATH=$work/bin:$PATH bash "$work/scripts/deps.sh" $modes 2>"$work/said" || fail "deps.sh $modes failed: $(cat "$work/said")"

line=$(grep '^installing: ' "$work/said") || fail "deps.sh printed no install line: $(cat "$work/said")"
asked=$(grep -- ' install ' "$work/apt-get.log" | sed 's/.* --no-install-recommends //')
for list in "${line#installing: }" "$asked"; do
  twice=$(tr ' ' '\n' <<<"$list" | sort | uniq -d | xargs)
  [ -z "$twice" ] || fail "named twice: $twice (in: $list)"
done
[ "$(tr ' ' '\n' <<<"${line#installing: }" | sort | xargs)" = "$(tr ' ' '\n' <<<"$asked" | sort | xargs)" ] ||
  fail "the line names '${line#installing: }', apt-get was asked for '$asked'"
echo "deps.sh $modes: $(wc -w <<<"$asked") packages, each once"
