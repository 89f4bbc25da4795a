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
# clang cannot read GCC's precompiled headers: give clang-tidy the compile
# commands without them (the headers they stand for are included as usual).
tidy_db="$BUILD/tidy"
mkdir -p "$tidy_db"
python3 - "$BUILD/compile_commands.json" "$tidy_db/compile_commands.json" <<'PY'
import json, re, sys
commands = json.load(open(sys.argv[1]))
commands = [c for c in commands if not c["file"].endswith("cmake_pch.hxx")]
for c in commands:
    c["command"] = re.sub(r" -Winvalid-pch| -include \S*cmake_pch\.hxx", "", c["command"])
json.dump(commands, open(sys.argv[2], "w"))
PY
step "clang-tidy" bash -c "printf '%s\n' ${units[*]@Q} | xargs -P2 -n4 clang-tidy -p '$tidy_db' --quiet 2>/dev/null"
step "tsc --noEmit" bash -c "cd web && npx tsc --noEmit -p tsconfig.json"
step "svelte-check" bash -c "cd web && npx svelte-check --tsconfig ./tsconfig.json --fail-on-warnings --threshold warning"
step "eslint" bash -c "cd web && npx eslint ."
step "prettier --check" bash -c "cd web && npx prettier --check ."
exit $status
