#!/usr/bin/env bash
# The mutation pass over driver/ and probe/: every one-token mutant against the default suite and,
# for what that misses, the sanitizer suite. Tens of minutes; run by hand, not in CI.
# Usage: scripts/mutants.sh [--jobs N] [--list] [--only TEXT] [PATH ...]   (see --help)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh python3 >&2
exec python3 scripts/mutants/mutants.py "$@"
