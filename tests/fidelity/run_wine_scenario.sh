#!/usr/bin/env bash
# Runs one fidelity scenario on vexamf.dll under Wine and compares the outcome, line for line,
# with the emulated OS's outcome for the same scenario.
# Usage: run_wine_scenario.sh WINE PREFIX BIN SCENARIO REFERENCE OUT
#   BIN        the folder with harness.exe, vexamf.dll, COREDLL.dll, vexachild.dll and cs/
#   REFERENCE  fidelity_reference of a native build, or "" when there is none
#   OUT        where the two outcomes are written (NAME.wine.txt, NAME.emulated.txt)
# Exit 0: the Wine run met the scenario's expectations and agrees with the emulated OS.
# Exit 1: it did not, or it differs (the difference is shown).
# Exit 77 (skipped, never passed): no Wine, no prefix, or no reference to compare with.
set -uo pipefail
wine=$1 prefix=$2 bin=$3 scenario=$4 reference=$5 out=$6
name=$(basename "$scenario" .scn)

if [ -z "$wine" ] || [ ! -x "$wine" ]; then
  echo "SKIPPED: no 32-bit Wine on this machine (Debian package wine32, architecture i386)"
  exit 77
fi
if [ ! -e "$prefix/.vexamf-ready" ]; then
  echo "SKIPPED: no Wine prefix at $prefix (the test wine.prefix makes it; it was skipped or failed)"
  exit 77
fi

# Wine sees the build machine's root as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

mkdir -p "$out"
export WINEPREFIX=$prefix WINEDEBUG=-all
wine_out=$out/$name.wine.txt
(cd "$bin" && timeout 120 "$wine" "$bin/harness.exe" "$(windows_path "$scenario")") \
  >"$wine_out" 2>"$out/$name.wine.err"
status=$?
cat "$out/$name.wine.err"  # reg.exe's report and the harness's complaints
if [ $status -ne 0 ]; then
  echo "FAILED: the Wine run of $name exited with $status; its outcome:"
  cat "$wine_out"
  exit 1
fi
tr -d '\r' <"$wine_out" >"$wine_out.lf" && mv "$wine_out.lf" "$wine_out"

if [ -z "$reference" ] || [ ! -x "$reference" ]; then
  echo "Wine run met the expectations of $name: $(wc -l <"$wine_out") lines"
  echo "SKIPPED: no emulated-OS reference${reference:+ at $reference} to compare with (build it:" \
       "cmake --build --preset default --target fidelity_reference)"
  exit 77
fi
emulated_out=$out/$name.emulated.txt
if ! "$reference" "$scenario" >"$emulated_out"; then
  echo "FAILED: the emulated OS's run of $name failed"
  exit 1
fi
if ! diff -u --label "emulated OS" --label "Wine" "$emulated_out" "$wine_out"; then
  echo "FAILED: Wine and the emulated OS disagree on $name"
  exit 1
fi
echo "$name: Wine and the emulated OS agree on all $(wc -l <"$wine_out") lines"
