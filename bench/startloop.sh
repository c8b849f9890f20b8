#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts and leaves the built program N times, as a user would, with a private sound server and
# the cues on: each run waits for the main window, plays a cue through File > New, leaves by
# File > Exit and counts how the process ended. An abort (status 134) prints the run's output
# and keeps its core file in the run folder. Too slow for the test suite; run it by hand:
#   bench/startloop.sh build/bin 200
set -u
bin=$(cd "$1" && pwd); n=$2
source "$(dirname "$0")/../scripts/test-services.sh"
start_test_services
work=$(mktemp -d /tmp/kpx-startloop.XXXXXX)
cp -a "$bin"/. "$work"/
rm -f "$work"/KPX.INI
cd "$work"
Xvfb :97 -screen 0 1920x1080x24 >/dev/null 2>&1 & xpid=$!
export DISPLAY=:97
sleep 2
pactl subscribe > "$work/sound-events" 2>&1 & spid=$!
ulimit -c unlimited
ok=0; aborted=0; other=0; nowindow=0
for i in $(seq "$n"); do
  ./kpx > "out.$i" 2>&1 &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --pid $pid --name '^KPX' 2>/dev/null | head -1)
  if [ -z "$wid" ]; then
    nowindow=$((nowindow+1))
  else
    xdotool windowfocus --sync "$wid" 2>/dev/null
    xdotool key --clearmodifiers alt+f 2>/dev/null; sleep 0.4; xdotool key n 2>/dev/null
    sleep 1
    for _ in $(seq 4); do
      kill -0 $pid 2>/dev/null || break
      xdotool windowfocus --sync "$wid" 2>/dev/null
      xdotool key --clearmodifiers alt+f 2>/dev/null; sleep 0.4; xdotool key x 2>/dev/null
      sleep 1
    done
  fi
  for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done
  kill -0 $pid 2>/dev/null && { echo "run $i: still running after File > Exit"; kill -TERM $pid; }
  wait $pid; rc=$?
  if [ $rc -eq 0 ]; then ok=$((ok+1)); rm -f "out.$i"
  elif [ $rc -eq 134 ]; then aborted=$((aborted+1)); echo "run $i: abort"; cat "out.$i"
  else other=$((other+1)); echo "run $i: status $rc"; tail -5 "out.$i"; fi
done
sleep 1; kill $spid $xpid 2>/dev/null
echo "runs=$n exit0=$ok aborts=$aborted other=$other nowindow=$nowindow" \
     "cues played=$(grep -c "'new' on sink-input" "$work/sound-events") folder=$work"
