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

wine "$@"
status=$?
# Wine's status is the low byte of the Windows exit code.
case $status in
  3)  echo "wine_run: $program aborted (exit 3)" >&2 ;;
  5)  echo "wine_run: $program crashed with an access violation (exit 5)" >&2 ;;
  53) echo "wine_run: $program did not start: a DLL it needs is missing (exit 53)" >&2 ;;
esac
exit $status
