#!/usr/bin/env bash
# Target fidelity: the driver on real things that nobody here wrote.
#   arm      the whole suite cross-built for 32-bit ARM and run under qemu-user (preset arm);
#   windows  vexamf.dll built with mingw-w64: its exports and imports checked with objdump, and
#            the fidelity scenarios run under Wine against a real registry, each compared line by
#            line with the emulated OS's run (preset mingw, plus fidelity_reference of the default
#            build).
# Usage: scripts/target-fidelity.sh [arm] [windows]     (both when none is named)
# Installs what it needs with apt-get (scripts/setup.sh). VEXAMF_JOBS sets the build's parallel
# jobs (default 2). Where Wine cannot start, its tests are reported as skipped, never as passed.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${VEXAMF_JOBS:-2}
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(arm windows)

scripts/setup.sh googletest g++-arm-linux-gnueabi qemu-user \
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64

for step in "${steps[@]}"; do
  case $step in
    arm)
      echo "== 32-bit ARM under qemu-user"
      cmake --preset arm
      cmake --build --preset arm -j "$jobs"
      ctest --preset arm -j "$jobs"
      ;;
    windows)
      echo "== vexamf.dll: exports, imports, and the Wine runs against the emulated OS"
      cmake --preset default
      cmake --build --preset default -j "$jobs" --target fidelity_reference
      cmake --preset mingw \
        -DVEXAMF_FIDELITY_REFERENCE="$PWD/build/default/tests/fidelity/fidelity_reference"
      cmake --build --preset mingw -j "$jobs"
      ctest --preset mingw
      ;;
    *)
      echo "usage: $0 [arm] [windows]" >&2
      exit 1
      ;;
  esac
done
