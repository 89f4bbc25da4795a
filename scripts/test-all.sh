#!/usr/bin/env bash
# Runs every test suite and prints one summary line. Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
passed=0
failed=0
failures=()

suite() {
  local name=$1
  shift
  echo "=== $name ==="
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
}

suite "host unit tests (ctest)" bash -c "cd '$BUILD' && ctest --output-on-failure -j2"
suite "web unit tests (vitest)" bash -c "cd web && npx vitest run"
suite "page tests (chromium)" bash -c "cd web && npm run --silent test:pages"
suite "desktop end-to-end tests" python3 -m unittest discover -s tests/e2e -p '*_test.py' -v
suite "package test (release build, dpkg)" make --no-print-directory test-package BUILD="$BUILD" JOBS=2

echo
if ((failed)); then
  echo "failed suites: ${failures[*]}"
fi
echo "suites: $passed passed, $failed failed"
((failed == 0))
