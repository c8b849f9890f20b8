#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed program: `cmake --install` into a temporary prefix, which is then moved
# elsewhere (nothing may depend on where it was installed) and its bin/ made read-only, as
# for a system-wide install. Then kpx starts under a virtual X server, F1 opens its help, a
# voice cue plays (when a sound server is reachable: scripts/test-services.sh), and on
# File > Exit the settings land in $XDG_CONFIG_HOME/kpx/KPX.INI, starting from the read-only
# KPX.INI beside the program. kpx-convert draws a metafile through the installed helper.
# Usage: installed.sh BUILD_DIR SOURCE_DIR APP_ID
set -euo pipefail
build=$1 source=$2 appid=$3
work=$(mktemp -d /tmp/kpx-installed.XXXXXX)
cleanup() { chmod -R u+w "$work" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

cmake --install "$build" --prefix "$work/first/usr" >/dev/null
mkdir -p "$work/moved"
mv "$work/first/usr" "$work/moved/usr"
prefix=$work/moved/usr

fail=0
for f in bin/kpx bin/kpx-convert libexec/kpx/kpx-read share/kpx/KPX-32.HLP \
         share/kpx/0000_001.x24 share/kpx/0000_008.x24 share/kpx/0000_001.x25 share/kpx/0000_003.x25 \
         "share/applications/$appid.desktop" "share/metainfo/$appid.metainfo.xml" \
         share/man/man1/kpx.1.gz share/man/man1/kpx-convert.1.gz \
         share/bash-completion/completions/kpx-convert \
         "share/icons/hicolor/16x16/apps/$appid.png" "share/icons/hicolor/256x256/apps/$appid.png"; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; fail=1; }
done
for size in 16 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$appid.png"
  file -b "$icon" | grep -q "PNG image data, $size x $size," || { echo "icon $size: $(file -b "$icon")"; fail=1; }
done
# Nothing but the programs in bin/.
extra=$(ls "$prefix/bin" | grep -vxE 'kpx|kpx-convert' || true)
[ -z "$extra" ] || { echo "unexpected in bin/: $extra"; fail=1; }
[ $fail -eq 0 ] || exit 1

# The metafile helper is found in libexec/kpx from the moved prefix.
"$prefix/bin/kpx-convert" --check "$source/tests/fixtures/square.wmf" > "$work/check.txt" || [ $? -eq 3 ]
grep -q '^reduction_needed=' "$work/check.txt" || { echo "kpx-convert could not read the metafile:"; cat "$work/check.txt"; exit 1; }
echo "kpx-convert read the metafile through $prefix/libexec/kpx/kpx-read"

# A site-wide KPX.INI beside the program, read-only like its folder.
printf '[Options]\r\nSigTaG=ABC\r\n[Site]\r\nNote=kept\r\n' > "$prefix/bin/KPX.INI"
chmod a-w "$prefix/bin/KPX.INI" "$prefix/bin"
before=$(ls -l "$prefix/bin"; md5sum "$prefix/bin/KPX.INI")

export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME"
unset QT_QPA_PLATFORM
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:intercept_strndup=0"
xvfb-run -a -s "-screen 0 1024x768x24" bash -s "$prefix/bin/kpx" "$work" <<'INNER'
set -euo pipefail
kpx=$1 work=$2
window() {   # window NAME-REGEX: waits up to 20 s for a shown window of that title, prints its id
  local wid=""
  for _ in $(seq 1 100); do
    wid=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] && { echo "$wid"; return 0; }
    kill -0 "$pid" 2>/dev/null || { echo "kpx ended" >&2; return 1; }
    sleep 0.2
  done
  return 1
}
"$kpx" & pid=$!
main=$(window '^KPX \[Untitled\]$') || { echo "no main window"; kill "$pid" 2>/dev/null; exit 1; }
echo "main window up"
xdotool windowfocus --sync "$main"
sleep 0.3

# A voice cue (File > New plays voice cue 7) must reach the sound server's null sink.
if command -v parec >/dev/null && pactl info >/dev/null 2>&1; then
  parec --device=kpx_null.monitor --raw --format=s16le --rate=16000 --channels=1 > "$work/cue.raw" & rec=$!
  sleep 0.7
  xdotool key --clearmodifiers ctrl+n
  sleep 2
  kill "$rec"; wait "$rec" 2>/dev/null || true
  loudest=$(od -An -td2 -v "$work/cue.raw" | tr -s ' ' '\n' | awk '$1 != "" { v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { print m + 0 }')
  echo "loudest sample during the cue: $loudest"
  [ "$loudest" -gt 1000 ] || { echo "no cue was heard: the cue files were not found"; kill "$pid"; exit 1; }
else
  echo "no sound server (run through scripts/test.sh); the cue is not checked"
fi

xdotool windowfocus --sync "$main"
xdotool key --clearmodifiers F1
help=$(window '^KPX Help - ') || { echo "F1 opened no help window"; kill "$pid"; exit 1; }
echo "help window up: $(xdotool getwindowname "$help")"
xdotool windowfocus --sync "$help"
xdotool key --clearmodifiers alt+l
sleep 0.5

xdotool windowfocus --sync "$main"
sleep 0.3
xdotool key --clearmodifiers alt+f
sleep 0.5
xdotool key x
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then echo "kpx still running after File > Exit"; kill "$pid"; exit 1; fi
wait "$pid"
INNER

ini=$XDG_CONFIG_HOME/kpx/KPX.INI
[ -f "$ini" ] || { echo "no settings in $ini"; exit 1; }
tr -d '\r' < "$ini" > "$work/ini.txt"
grep -q '^\[Options\]' "$work/ini.txt" && grep -q '^Sound_Toggle=' "$work/ini.txt" \
  || { echo "$ini holds no settings:"; cat "$work/ini.txt"; exit 1; }
grep -q '^SigTaG=ABC$' "$work/ini.txt" && grep -q '^Note=kept$' "$work/ini.txt" \
  || { echo "$ini did not start from the KPX.INI beside the program:"; cat "$work/ini.txt"; exit 1; }
[ "$before" = "$(ls -l "$prefix/bin"; md5sum "$prefix/bin/KPX.INI")" ] || { echo "bin/ changed"; exit 1; }
echo "settings written to \$XDG_CONFIG_HOME/kpx/KPX.INI, bin/ untouched"
