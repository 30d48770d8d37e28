#!/usr/bin/env bash
# Builds the simulator and runs it on the bundled example card.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
exec build/default/sim/vexamf-sim run examples/modem-lan/scenario.toml "$@"
