#!/usr/bin/env bash
# Builds the default configuration and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
echo "test: running the test suite" >&2
ctest --preset default -j "$(nproc)"
