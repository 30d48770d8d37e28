#!/usr/bin/env bash
# Runs one Windows program of the build under Wine, in the prefix that make_wine_prefix.sh made
# (the test wine.prefix), with its output's line ends as on Linux.
# Usage: run_under_wine.sh WINE PREFIX PROGRAM [ARGUMENT ...]
# Exit: the program's status; 77 (skipped, never passed) when there is no Wine or no prefix, said
# on stderr.
set -uo pipefail
wine=$1 prefix=$2
shift 2

if [ -z "$wine" ] || [ ! -x "$wine" ]; then
  echo "SKIPPED: no 32-bit Wine on this machine (Debian package wine32, architecture i386)" >&2
  exit 77
fi
if [ ! -e "$prefix/.vexamf-ready" ]; then
  echo "SKIPPED: no Wine prefix at $prefix (the test wine.prefix makes it; it was skipped or failed)" >&2
  exit 77
fi
WINEPREFIX=$prefix WINEDEBUG=-all timeout 120 "$wine" "$@" | tr -d '\r'
exit "${PIPESTATUS[0]}"
