#!/usr/bin/env bash
# The manual page and the bash completion the build wrote: the page renders without a
# warning and names every command, option and exit code the tool's help shows; the
# completion offers the commands, each command's options and the values an option allows.
#   manual.sh BUILD_DIR TOOL
set -euo pipefail
build_dir=$1 tool=$2
page=$build_dir/manual/voxsift.1
completion=$build_dir/manual/voxsift.bash
fail() { echo "FAILED: $*" >&2; exit 1; }
[ -f "$page" ] && [ -f "$page.gz" ] && [ -f "$completion" ] || fail "the build wrote no manual page or completion in $build_dir/manual"
cmp -s "$page" <(gzip -dc "$page.gz") || fail "voxsift.1.gz is not voxsift.1"

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
text=$(MANWIDTH=200 man -l "$page.gz" 2>&1) || fail "man -l cannot show the page: $text"
text=$(sed 's/\x08.//g' <<<"$text")
commands=$("$tool" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [^ ]/ { print $1 } on && /^[^ ]/ { on = 0 }')
[ -n "$commands" ] || fail "voxsift --help lists no commands"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS COMMANDS "EXIT STATUS" EXAMPLES; do
  grep -qx "$section" <<<"$text" || fail "the page has no $section section"
done
for command in "" $commands; do
  options=$("$tool" $command --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | sed 's/^[ ,]//' | sort -u)
  for option in $options; do
    grep -qe "$option\b" <<<"$text" || fail "the page does not name $option of 'voxsift $command'"
  done
  [ -n "$command" ] || continue
  if [ "$("$tool" $command --help)" = "$("$tool" --help)" ]; then
    # A command whose help is the tool's own (voxsift help) is described by its line.
    grep -qx "   $command" <<<"$text" || fail "the page does not describe $command"
  else
    grep -q "voxsift $command \[OPTIONS\]" <<<"$text" || fail "the page has no usage of $command"
  fi
done
# check's verdicts, and the tool's own statuses.
for code in 0 1 2 3 4 5 6; do
  grep -qE "^ +$code +[a-z]" <<<"$text" || fail "the page does not explain exit code $code"
done

# complete WORDS...: what the completion offers for the last word, sorted, on one line.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _voxsift; printf "%s\n" "${COMPREPLY[@]}" | sort | xargs' \
    complete "$completion" "$@"
}
# name|words (the last one being completed, "." for an empty one)|what it must offer
cases=(
  "a command from its start|voxsift an|analyze"
  "a command after a global option and its value|voxsift --log-dir /tmp ch|check"
  "a command after a global flag|voxsift --verbose pl|plot"
  "the tool's own options|voxsift --ver|--verbose --version"
  "an option of the command|voxsift analyze --fo|--format"
  "a global option after the command|voxsift check --ver|--verbose"
  "the values of --format|voxsift analyze call.wav --format .|csv npy"
  "the values of --codec|voxsift ping 127.0.0.1:5004 --codec pcm|pcma pcmu"
  "no command nor option for a value|voxsift analyze --features .|"
)
# voxsift help COMMAND, where the tool has it.
grep -qw help <<<"$commands" && cases+=("a command after help|voxsift help pi|ping")
for row in "${cases[@]}"; do
  IFS='|' read -r name words wanted <<<"$row"
  read -ra line <<<"$words"
  [ "${line[-1]}" = . ] && line[-1]=""
  got=$(complete_words "${line[@]}")
  [ "$got" = "$wanted" ] || fail "completion, $name: '$words' offers '$got', not '$wanted'"
done
# Every command from nothing, and each command's options as its help lists them.
[ "$(complete_words voxsift "")" = "$(xargs -n 1 <<<"$commands" | sort | xargs)" ] || fail "completion offers other commands than voxsift --help lists"
for command in $commands; do
  [ "$("$tool" $command --help)" != "$("$tool" --help)" ] || continue
  options=$("$tool" $command --help | sed '/^Global options:/,$d' | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | sed 's/^[ ,]//' | sort -u)
  offered=$(complete_words voxsift "$command" -)
  for option in $options; do
    grep -qw -- "$option" <<<"$offered" || fail "completion of 'voxsift $command -' lacks $option"
  done
done
echo "manual page renders, names $(wc -w <<<"$commands") commands; completion checked"
