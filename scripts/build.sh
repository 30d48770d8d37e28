#!/usr/bin/env bash
# Installs any missing package, configures and builds the default configuration, saying on
# standard error what it is doing; the build shows its progress, a line a step. Standard output
# is left to the caller.
# Usage: scripts/build.sh [TARGET ...]
set -euo pipefail
cd "$(dirname "$0")/.."
say() { echo "$*" >&2; }

say "build: checking the Debian packages the build needs"
scripts/setup.sh >&2
say "build: configuring (build/default)"
configure_log=$(mktemp)
trap 'rm -f "$configure_log"' EXIT
if ! cmake --preset default >"$configure_log" 2>&1; then
  cat "$configure_log" >&2
  exit 1
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
if [ -e build/default/sim/vexamf-sim ]; then
  say "build: building what changed"
else
  say "build: building for the first time (a few minutes on two cores)"
fi
cmake --build --preset default -j "$(nproc)" "${targets[@]}" >&2
