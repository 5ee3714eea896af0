#!/usr/bin/env bash
# Wall time and peak memory of whole default runs of dolva on the shared
# acceptance patterns (median of several runs, measured with /usr/bin/time).
#   bash bench/whole_runs.sh [build-dir] [runs] [pattern ...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${2:-5}"
shift $(( $# > 2 ? 2 : $# )) || true
patterns=("$@")
shared="$here/../shared/patterns"
if [ ${#patterns[@]} -eq 0 ]; then
  patterns=()
  for f in "$shared"/*.dat; do patterns+=("$(basename "$f" .dat)"); done
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '%-18s %10s %10s\n' pattern "wall(s)" "peak(MB)"
for p in "${patterns[@]}"; do
  cp "$shared/$p.dat" "$work/in.dat"
  walls=(); mems=()
  for _ in $(seq "$runs"); do
    ( cd "$work" && /usr/bin/time -f '%e %M' -o time.txt "$build/dolva" in.dat out.lis out.con \
        </dev/null >/dev/null 2>&1 ) || true
    read -r w m < <(tail -1 "$work/time.txt")
    walls+=("$w"); mems+=("$m")
  done
  wmed=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{a[NR]=$1} END{print a[int((NR+1)/2)]}')
  mmax=$(printf '%s\n' "${mems[@]}" | sort -g | tail -1)
  printf '%-18s %10s %10s\n' "$p" "$wmed" "$(awk -v m="$mmax" 'BEGIN{printf "%.1f", m/1024}')"
done
