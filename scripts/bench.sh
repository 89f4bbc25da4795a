#!/usr/bin/env bash
# Benchmarks: figures only, no pass or fail. Usage: scripts/bench.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
export VELIX_BUILD="$(realpath "${1:-build}")"

echo "== host idle cost"
python3 bench/host_idle.py

echo "== settings window: first paint and idle cost"
python3 bench/settings_idle.py

if [ -f web/bench/overlay-bench.mjs ]; then
  echo "== overlay page, headless Chromium"
  (cd web && node bench/overlay-bench.mjs)
fi

echo "== settings store, node and headless Chromium"
(cd web && node bench/store-bench.mjs)

if [ -f web/bench/webkit-bench.py ]; then
  echo "== overlay page, WebKitGTK inside the program"
  python3 web/bench/webkit-bench.py
fi
