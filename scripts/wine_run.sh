#!/usr/bin/env bash
# Runs a Windows program under Wine (the emulator of the Windows build) and names the
# cause when Wine ends it abnormally, which it otherwise does silently.
#   WINEPREFIX  the prefix to use; by default one of our own in the cache
set -u
export WINEPREFIX=${WINEPREFIX:-${VARNEL_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnel-win}/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer prompts when a prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
program=$1

# Wine's system processes (services.exe and what it starts) live as long as the prefix's
# server and keep the standard streams of the program that happened to start them. A
# ctest or a build step reading that program's output would wait for them to end, long
# after the program itself has. When none runs for this prefix they are started first,
# by a program of their own on no stream of ours.
system_processes_running() {
  local comm name
  for comm in /proc/[0-9]*/comm; do
    read -r name 2>/dev/null <"$comm" || continue
    [ "$name" = services.exe ] || continue
    tr '\0' '\n' <"${comm%/comm}/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
system_processes_running || wine cmd /c exit </dev/null >/dev/null 2>&1

wine "$@"
status=$?
# A status above 128 is a signal to Wine's own loader, not an end of the Windows program
# (its crashes come back as 3 or 5). Wine 8 now and then dies so while a program exits:
# run it once more, and say so.
if [ $status -gt 128 ]; then
  echo "wine_run: wine itself died (signal $((status - 128))) running $program; running it once more" >&2
  wine "$@"
  status=$?
fi
# Wine's status is the low byte of the Windows exit code.
case $status in
  3)  echo "wine_run: $program aborted (exit 3)" >&2 ;;
  5)  echo "wine_run: $program crashed with an access violation (exit 5)" >&2 ;;
  53) echo "wine_run: $program did not start: a DLL it needs is missing (exit 53)" >&2 ;;
esac
exit $status
