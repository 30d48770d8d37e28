#!/usr/bin/env bash
# Target fidelity: the driver on real things that nobody here wrote.
#   dialect  the product's sources compiled in the device's dialect by clang and by GCC for ARMv5TE,
#            and checked for a for statement's name meeting another (tests/device_dialect);
#   arm      the whole suite cross-built for 32-bit ARM and run under qemu-user (preset arm);
#   windows  the 32-bit vexamf.dll built with mingw-w64: its exports and imports checked with
#            objdump, the record layouts measured under Wine, and the fidelity scenarios run under
#            32-bit Wine against a real registry, each compared line by line with the emulated
#            OS's run (preset mingw32, plus fidelity_reference of the default build).
# Usage: scripts/target-fidelity.sh [dialect] [arm] [windows]     (all when none is named)
# Installs what it needs with apt-get (scripts/setup.sh); 32-bit Wine comes from Debian's i386
# architecture, which it adds. VEXAMF_JOBS sets the build's parallel jobs (default 2). Where Wine
# cannot start, its tests are reported as skipped, never as passed.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${VEXAMF_JOBS:-2}
steps=("$@")
[ ${#steps[@]} -gt 0 ] || steps=(dialect arm windows)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "target-fidelity: adding the i386 architecture for 32-bit Wine"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
scripts/setup.sh googletest g++-arm-linux-gnueabi qemu-user \
  g++-mingw-w64-i686 binutils-mingw-w64-i686 wine32:i386

for step in "${steps[@]}"; do
  case $step in
    dialect)
      echo "== the product in the device's dialect: clang, GCC for ARMv5TE, the for-statement scope"
      cmake --preset default
      cmake --build --preset default -j "$jobs" --target for_scope_check
      VEXAMF_DEVICE_DIALECT_REQUIRED=1 ctest --preset default -R '^device_dialect\.'
      ;;
    arm)
      echo "== 32-bit ARM under qemu-user"
      cmake --preset arm
      cmake --build --preset arm -j "$jobs"
      ctest --preset arm -j "$jobs"
      ;;
    windows)
      echo "== 32-bit vexamf.dll: exports, imports, layouts, and the Wine runs against the emulated OS"
      cmake --preset default
      cmake --build --preset default -j "$jobs" --target fidelity_reference
      cmake --preset mingw32
      cmake --build --preset mingw32 -j "$jobs"
      ctest --preset mingw32
      ;;
    *)
      echo "usage: $0 [dialect] [arm] [windows]" >&2
      exit 1
      ;;
  esac
done
