#!/usr/bin/env bash
# Builds vexamf-sim (release build) and installs it under PREFIX: the program in PREFIX/bin, the
# driver library it loads in PREFIX/lib/vexamf, the report schemas in PREFIX/share/vexamf and the
# manual page vexamf-sim.1 in PREFIX/share/man/man1.
# Usage: scripts/install.sh PREFIX     (e.g. ~/.local, or /usr/local as root)
set -euo pipefail
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: scripts/install.sh PREFIX" >&2
  exit 1
fi
prefix=$1
cd "$(dirname "$0")/.."
scripts/build.sh
echo "install: installing into $prefix" >&2
cmake --install build/default --prefix "$prefix" >&2
echo "install: done; with $prefix/bin on PATH, run 'vexamf-sim --help' or 'man vexamf-sim'" >&2
