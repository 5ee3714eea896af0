#!/usr/bin/env bash
# Rewrites the expected files of the golden end-to-end cases from the built
# program.  Review the diff before committing it.
#   bash tests/e2e/update_golden.sh [build-dir] [case ...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
shift || true
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  cases=(); for d in "$here"/cases/*/; do cases+=("$(basename "$d")"); done
fi
for c in "${cases[@]}"; do
  d="$here/cases/$c"
  w="$(mktemp -d)"
  [ -f "$d/input.dat" ] && cp "$d/input.dat" "$w/input.dat"
  args="input.dat out.lis out.con"
  [ -f "$d/args" ] && args="$(cat "$d/args")"
  stdin=/dev/null
  [ -f "$d/stdin" ] && stdin="$d/stdin"
  set +e
  (cd "$w" && eval timeout 300 "'$build/dolva'" $args < "$stdin" > screen.txt 2>&1)
  status=$?
  set -e
  echo "$status" > "$d/expected.status"
  cp "$w/screen.txt" "$d/expected.screen"
  if [ -f "$w/out.lis" ]; then cp "$w/out.lis" "$d/expected.lis"; else rm -f "$d/expected.lis"; fi
  if [ -f "$w/out.con" ]; then cp "$w/out.con" "$d/expected.con"; else rm -f "$d/expected.con"; fi
  rm -rf "$w"
  echo "$c: status $status"
done
