#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the built program under a virtual X server, waits for its main window and leaves
# through File > Exit, as a user would.
set -euo pipefail
kpx=$1
unset QT_QPA_PLATFORM
# libxkbcommon-x11 hands strndup a buffer without a terminating zero; the sanitizer's strndup
# check reads past it inside that library, so the check is off for this run.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:intercept_strndup=0"
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -s "$kpx" <<'INNER'
set -euo pipefail
ini="$(dirname "$1")/KPX.INI"
rm -f "$ini"
"$1" & pid=$!
wid=""
for _ in $(seq 1 100); do
  wid=$(xdotool search --onlyvisible --name '^KPX \[Untitled\]$' 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  kill -0 "$pid" 2>/dev/null || { echo "kpx ended before showing its window"; exit 1; }
  sleep 0.2
done
[ -n "$wid" ] || { echo "no main window after 20 s"; kill "$pid"; exit 1; }
echo "main window up: $wid"
xdotool windowfocus --sync "$wid"
sleep 0.3
xdotool key --clearmodifiers alt+f
sleep 0.5
xdotool key x
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then echo "kpx still running after File > Exit"; kill "$pid"; exit 1; fi
wait "$pid"; status=$?
echo "kpx ended with status $status"
[ $status -eq 0 ] || exit $status
# The way out saves the settings beside the program.
grep -q '^\[Options\]' "$ini" || { echo "no settings written to $ini"; exit 1; }
INNER
