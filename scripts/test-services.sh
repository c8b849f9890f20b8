# SPDX-License-Identifier: MIT
# Sourced by scripts/test.sh: services the tests talk to (a virtual X server for the
# program's own start, a sound server with a null sink for the cues).

# A private PulseAudio server whose only output is a null sink, "kpx_null", so the cue tests
# can see streams play and record what they play from the sink's monitor without any sound
# hardware. It runs as whoever runs the tests (root in CI as well: the warning PulseAudio
# prints for root is harmless in per-user mode) and is stopped when the test run ends.
start_pulseaudio() {
  if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
    echo "test services: pulseaudio or pactl missing; the sound tests will skip" >&2
    return 0
  fi
  KPX_PULSE_DIR=$(mktemp -d /tmp/kpx-pulse.XXXXXX)
  export PULSE_RUNTIME_PATH="$KPX_PULSE_DIR"
  export PULSE_STATE_PATH="$KPX_PULSE_DIR"
  export PULSE_SERVER="unix:$KPX_PULSE_DIR/native"
  # No cookie is shared with the clients: the socket lives in our private folder.
  pulseaudio --daemonize=no --system=false -n --use-pid-file=no --disallow-exit \
    --exit-idle-time=-1 --log-target=file:"$KPX_PULSE_DIR/log" \
    --load="module-null-sink sink_name=kpx_null" \
    --load="module-native-protocol-unix socket=$KPX_PULSE_DIR/native auth-anonymous=1" &
  KPX_PULSE_PID=$!
  for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  if pactl set-default-sink kpx_null >/dev/null 2>&1; then
    echo "test services: PulseAudio running at $PULSE_SERVER with null sink kpx_null"
  else
    echo "test services: PulseAudio did not start; see $KPX_PULSE_DIR/log" >&2
  fi
}

stop_test_services() {
  if [ -n "${KPX_PULSE_PID:-}" ]; then
    kill "$KPX_PULSE_PID" 2>/dev/null || true
    wait "$KPX_PULSE_PID" 2>/dev/null || true
    rm -rf "$KPX_PULSE_DIR"
    KPX_PULSE_PID=
  fi
}

start_test_services() {
  start_pulseaudio
  trap stop_test_services EXIT
}
