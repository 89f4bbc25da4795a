#!/usr/bin/env bash
# Benchmarks: figures only, no pass or fail. Usage: scripts/bench.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
export VELIX_BUILD="$(realpath "${1:-build}")"

echo "== host idle cost"
python3 bench/host_idle.py

if [ -f web/bench/overlay-bench.mjs ]; then
  echo "== overlay page"
  node web/bench/overlay-bench.mjs
fi
