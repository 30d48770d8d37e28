#!/usr/bin/env bash
# Makes a fresh 32-bit Wine prefix for the fidelity scenarios: removes PREFIX and boots Wine in it.
# Usage: make_wine_prefix.sh WINE PREFIX
# Exit 0 when Wine started; 77 (reported as skipped, never as passed) when there is no Wine or it
# cannot start here, saying why.
set -uo pipefail
wine=$1 prefix=$2

if [ -z "$wine" ] || [ ! -x "$wine" ]; then
  echo "SKIPPED: no 32-bit Wine on this machine (Debian package wine32, architecture i386); the Wine runs cannot be made"
  exit 77
fi
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
# A 32-bit prefix, as vexamf.dll and the bench are 32-bit.
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if ! timeout 300 "$wine" wineboot --init >"$prefix.boot.log" 2>&1; then
  echo "SKIPPED: Wine could not start in $prefix (wineboot failed; see $prefix.boot.log):"
  tail -n 5 "$prefix.boot.log"
  rm -rf "$prefix"
  exit 77
fi
# Wait for the registry to be written out before any scenario uses the prefix.
server=$(dirname "$wine")/wineserver
[ -x "$server" ] && timeout 60 "$server" -w 2>/dev/null
touch "$prefix/.vexamf-ready"
echo "Wine prefix ready: $prefix"
