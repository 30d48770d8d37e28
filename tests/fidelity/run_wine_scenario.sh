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

# Wine sees the build machine's root as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

mkdir -p "$out"
wine_out=$out/$name.wine.txt
bash "$(dirname "$0")/run_under_wine.sh" "$wine" "$prefix" "$bin/harness.exe" \
  "$(windows_path "$scenario")" >"$wine_out" 2>"$out/$name.wine.err"
status=$?
cat "$out/$name.wine.err"  # reg.exe's report, the harness's complaints, or why it was skipped
[ $status -eq 77 ] && exit 77
if [ $status -ne 0 ]; then
  echo "FAILED: the Wine run of $name exited with $status; its outcome:"
  cat "$wine_out"
  exit 1
fi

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
