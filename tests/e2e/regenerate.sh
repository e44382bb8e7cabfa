#!/usr/bin/env bash
# Rewrites every golden file of tests/e2e/cases.txt from the current build.
# Read `git diff tests/e2e/golden` before committing what it changed.
#   tests/e2e/regenerate.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
grep -vE '^\s*(#|$)' "$here/cases.txt" | cut -d'|' -f1 | while read -r name; do
  bash "$here/run_golden.sh" "$build/lxhost" "$here/cases.txt" "$name" --regenerate
done
