#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up time: the program up to the first paint of its main window (build/bin/bench_startup,
# which starts as the program's main() does), against a bare Qt window holding one widget in a
# program that links only QtWidgets (build/bin/bench_bare_window). Both end the process right
# after that paint. Runs alternate (kpx, bare, kpx, ...); each is timed from outside, wall and
# processor time of every process it started (build/bench/treerun). The medians, their ratios
# and where the processor time went (loading before main, Qt's start, building the window, the
# first paint) are printed. Starts its own Xvfb unless DISPLAY is set.
# Usage: bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-7}
run=$build/bench/treerun
for f in "$build/bin/bench_startup" "$build/bin/bench_bare_window" "$run"; do
  [ -x "$f" ] || { echo "no $f: build the bench_startup, bench_bare_window and treerun targets first" >&2; exit 1; }
done
if [ -z "${DISPLAY:-}" ]; then
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null' EXIT
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null' EXIT

probe() { "$run" -o "$work/$1.run" "$build/bin/$2" 2>> "$work/$1.steps"; }
median() { sed -n "s/.*\\<$1=\\([0-9.]*\\).*/\\1/p" "$2" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", NR % 2 ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

"$build/bin/bench_startup" 2>/dev/null; "$build/bin/bench_bare_window" 2>/dev/null   # warm the caches
for ((i = 0; i < runs; ++i)); do
  probe kpx bench_startup
  probe bare bench_bare_window
done
echo "runs: $runs (medians, ms)"
printf '%-28s %8s %8s\n' "" wall CPU
printf '%-28s %8s %8s\n' "kpx main window, first paint" "$(median wall_ms "$work/kpx.run")" "$(median cpu_ms "$work/kpx.run")"
printf '%-28s %8s %8s\n' "bare window, first paint" "$(median wall_ms "$work/bare.run")" "$(median cpu_ms "$work/bare.run")"
printf '%-28s %8s %8s\n' "ratio" "$(ratio "$(median wall_ms "$work/kpx.run")" "$(median wall_ms "$work/bare.run")")" \
  "$(ratio "$(median cpu_ms "$work/kpx.run")" "$(median cpu_ms "$work/bare.run")")"
echo
echo "processor time by step (ms, medians)"
printf '%-6s' ""; for s in loading qt window paint; do printf ' %8s' "$s"; done; echo
for w in kpx bare; do
  printf '%-6s' "$w"; for s in loading qt window paint; do printf ' %8s' "$(median "$s" "$work/$w.steps")"; done; echo
done
