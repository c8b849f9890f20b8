#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a test program on a private virtual X server with a window manager (twm), where a new
# window is shown only once the window manager has taken it over, as on a user's desktop; the
# headless platform and a bare X server show it at once. Skips (77) without the tools.
set -euo pipefail
for tool in xvfb-run twm xwininfo; do
  command -v "$tool" >/dev/null || { echo "$tool missing: skipped"; exit 77; }
done
unset QT_QPA_PLATFORM
# libxkbcommon-x11 hands strndup a buffer without a terminating zero; the sanitizer's strndup
# check reads past it inside that library, so the check is off for this run.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:intercept_strndup=0"
# A server number of its own, so that runs beside other X tests do not race for one.
exec xvfb-run -a -n $((200 + RANDOM % 3000)) -s "-screen 0 1024x768x24" bash -c '
  twm >/dev/null 2>&1 & wm=$!
  # twm is ready once it has made its own windows.
  for _ in $(seq 100); do
    xwininfo -root -children | grep -q "^ *[1-9][0-9]* child" && break
    sleep 0.05
  done
  # Qt'"'"'s X11 connection has been seen to block now and then in its shutdown under twm, after
  # every test had run; a program that has printed its totals gets 5 s to end, then the totals
  # decide.
  log=$(mktemp)
  "$@" > "$log" 2>&1 & test=$!
  while kill -0 $test 2>/dev/null && ! grep -q "^Totals:" "$log"; do sleep 0.1; done
  for _ in $(seq 50); do kill -0 $test 2>/dev/null || break; sleep 0.1; done
  rc=0
  if kill -0 $test 2>/dev/null; then
    kill -9 $test 2>/dev/null; wait $test 2>/dev/null || true
    echo "(the test program did not end after its tests; its totals decide)" >> "$log"
    grep -q "^Totals: .* 0 failed" "$log" || rc=1
  else
    wait $test || rc=$?
  fi
  cat "$log"; rm -f "$log"
  kill $wm 2>/dev/null || true
  exit $rc' bash "$@"
