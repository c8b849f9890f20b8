#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Photographs every window and dialog (build/bin/window_shots) at 100, 150 and 200 % on a
# 1920 x 1080 virtual screen, under a window manager when one is installed (openbox, else twm),
# into OUT/100, OUT/150, OUT/200. The program runs from a copy of the build's bin folder with no
# settings file, so every window opens as at a first start.
# Usage: bench/window_shots.sh [BUILD_DIR] [OUT] [DISPLAY_NUMBER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=${2:-$root/build/window-shots}
number=${3:-$((90 + RANDOM % 100))}
for tool in Xvfb import xdpyinfo; do
  command -v "$tool" >/dev/null || { echo "$tool missing (xvfb, imagemagick, x11-utils)" >&2; exit 1; }
done
[ -x "$build/bin/window_shots" ] || { echo "build the window_shots target first" >&2; exit 1; }
work=$(mktemp -d)
cleanup() {
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:$number
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & wm=$!
elif command -v twm >/dev/null; then twm >/dev/null 2>&1 & wm=$!
fi
sleep 1
unset QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work}
# The program's folder without its settings file.
cp -r "$build/bin" "$work/bin"
for scale in 1 1.5 2; do
  percent=$(awk -v s="$scale" 'BEGIN {print s * 100}')
  rm -f "$work/bin/KPX.INI"
  mkdir -p "$out/$percent"
  echo "== $percent %"
  QT_SCALE_FACTOR=$scale timeout 300 "$work/bin/window_shots" "$out/$percent"
done
echo "pictures in $out"
