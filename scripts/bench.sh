#!/usr/bin/env bash
# Benchmarks: figures only, no pass or fail. Usage: scripts/bench.sh [build dir]
# Each step prints its own table; VELIX_BENCH_SOAK_SECONDS=0 skips the
# ten-minute memory soak.
set -euo pipefail
cd "$(dirname "$0")/.."
export VELIX_BUILD="$(realpath "${1:-build}")"

echo "== overlay cost: host, web processes, X server and compositor"
python3 bench/overlay_cost.py
echo "== overlay cost at rest against its floor, and moving: medians of three rounds"
VELIX_BENCH_RUNS=3 python3 bench/overlay_cost.py "default trail, cursor at rest" "default trail, cursor moving" "10 px square"

echo "== settings window: first paint and idle cost, closed, on Global and on Trails"
python3 bench/settings_idle.py

echo "== settings window: the live strip on Trails, CPU per frame and of what it is made"
python3 bench/settings_strip.py

echo "== settings window page at 960x1000, headless Chromium"
(cd web && node bench/settings-window-bench.mjs)

if [ -f web/bench/overlay-bench.mjs ]; then
  echo "== overlay page, headless Chromium"
  (cd web && node bench/overlay-bench.mjs)
fi

echo "== settings store, node and headless Chromium"
(cd web && node bench/store-bench.mjs)

if [ -f web/bench/editor-pages-bench.mjs ]; then
  echo "== settings pages (Global, Presets, Trails), headless Chromium"
  (cd web && node bench/editor-pages-bench.mjs)
fi

if [ -f web/bench/webkit-bench.py ]; then
  echo "== overlay page, WebKitGTK inside the program"
  python3 web/bench/webkit-bench.py
fi

if [ -f web/bench/monitor-bench.mjs ]; then
  echo "== smoothness monitor, headless Chromium"
  (cd web && node bench/monitor-bench.mjs)
fi

if [ -f web/bench/settings-latency.py ]; then
  echo "== settings send to every overlay page, inside the program"
  python3 web/bench/settings-latency.py
fi

echo "== memory: PSS and RSS per process, three monitors and one, settings open and in the tray"
python3 bench/memory.py

echo "== memory soak"
python3 bench/soak.py
