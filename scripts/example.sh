#!/usr/bin/env bash
# Builds the simulator and runs it on the bundled example card. What it is doing and the build's
# progress go to standard error; standard output holds the report alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh vexamf-sim vexamf_traced
echo "example: running vexamf-sim run examples/modem-lan/scenario.toml $*" >&2
exec build/default/sim/vexamf-sim run examples/modem-lan/scenario.toml "$@"
