#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each of them
# for SECONDS seconds (both at once) on a copy of its seed corpus, so that the
# committed corpus never grows.  Prints the number of executions of each
# target; exits non-zero when a target finds a crash, whose input is kept in
# build-fuzz/crashes/<target>/.
#   fuzz/run.sh SECONDS
set -euo pipefail

seconds="${1:?usage: fuzz/run.sh SECONDS}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DDOLVA_FUZZ=ON \
  -DDOLVA_TESTS=OFF >/dev/null
ninja -C "$build" input_fuzz cell_fuzz >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

targets=(input_fuzz cell_fuzz)
corpora=(input cell)
pids=()
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  cp -r "$root/fuzz/corpus/${corpora[$i]}/." "$work/$t/corpus/"
  # The acceptance patterns beside the project are good seeds too.
  if [ "${corpora[$i]}" = input ] && compgen -G "$root/../shared/patterns/*.dat" >/dev/null; then
    cp "$root"/../shared/patterns/*.dat "$work/$t/corpus/"
  fi
  dict=()
  if [ -f "$root/fuzz/${corpora[$i]}.dict" ]; then dict=(-dict="$root/fuzz/${corpora[$i]}.dict"); fi
  "$build/$t" "$work/$t/corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" >"$work/$t/log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t="${targets[$i]}"
  rc=0
  wait "${pids[$i]}" || rc=$?
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t/log" | grep -o '[0-9]*$' ||
    true)"
  echo "$t: ${runs:-?} executions (time limit ${seconds} s), exit status $rc"
  if [ "$rc" -ne 0 ] || compgen -G "$work/$t/artifacts/*" >/dev/null; then
    status=1
    mkdir -p "$build/crashes/$t"
    cp "$work/$t/artifacts/"* "$build/crashes/$t/" 2>/dev/null || true
    cp "$work/$t/log" "$build/crashes/$t/log"
    echo "$t: FOUND A FAULT; inputs and log in $build/crashes/$t/"
    grep -m1 -E 'ERROR|SUMMARY|deadly|timeout' "$work/$t/log" || true
  fi
done
exit "$status"
