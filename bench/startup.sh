#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up time: the program up to the first paint of its main window, against a bare Qt window
# holding one widget (both from build/bin/bench_startup, which ends the process right after that
# paint). Runs alternate (kpx, bare, kpx, ...); the medians of the whole-process wall times and
# their ratio are printed. Starts its own Xvfb unless DISPLAY is set.
# Usage: bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-21}
probe=$build/bin/bench_startup
[ -x "$probe" ] || { echo "no $probe: build the bench_startup target first" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null' EXIT
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {m = NR % 2 ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; printf "%.1f", m / 1e6}'; }
declare -a k b
"$probe" kpx 2>/dev/null; "$probe" bare 2>/dev/null   # warm the caches
for ((i = 0; i < runs; ++i)); do
  t=$(now); "$probe" kpx 2>/dev/null; k+=($(( $(now) - t )))
  t=$(now); "$probe" bare 2>/dev/null; b+=($(( $(now) - t )))
done
mk=$(printf '%s\n' "${k[@]}" | median)
mb=$(printf '%s\n' "${b[@]}" | median)
echo "runs: $runs"
echo "kpx main window, first paint:  $mk ms"
echo "bare window, first paint:      $mb ms"
echo "ratio:                         $(awk -v a="$mk" -v b="$mb" 'BEGIN {printf "%.2f", a / b}')"
