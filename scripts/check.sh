#!/usr/bin/env bash
# Static checks: formatting, clang-tidy, TypeScript, Svelte, ESLint, Prettier.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
status=0
step() {
  echo "=== $1 ==="
  shift
  "$@" || status=1
}

mapfile -t cxx < <(git ls-files 'host/*.cpp' 'host/*.h')
mapfile -t units < <(git ls-files 'host/*.cpp')
step "clang-format" clang-format --dry-run --Werror "${cxx[@]}"
step "clang-tidy" bash -c "printf '%s\n' ${units[*]@Q} | xargs -P2 -n4 clang-tidy -p '$BUILD' --quiet 2>/dev/null"
step "tsc --noEmit" bash -c "cd web && npx tsc --noEmit -p tsconfig.json"
step "svelte-check" bash -c "cd web && npx svelte-check --tsconfig ./tsconfig.json --fail-on-warnings --threshold warning"
step "eslint" bash -c "cd web && npx eslint ."
step "prettier --check" bash -c "cd web && npx prettier --check ."
exit $status
