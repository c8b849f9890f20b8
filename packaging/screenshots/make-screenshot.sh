#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes screenshots/kpx-main.png, a screenshot for software centres: the main window with a
# public-domain illustration pasted and reduced to the console colours with the resample
# dialog's defaults.
# Usage: packaging/screenshots/make-screenshot.sh BUILD_DIR PICTURE
# Needs xvfb-run, xdotool, xclip and ImageMagick (convert, import).
# The AppStream metadata names a screenshot only by its address on the web; KPX has no home
# page yet, so the metadata names none and this picture waits for one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kpx=$1/bin/kpx picture=$2
work=$(mktemp -d /tmp/kpx-shot.XXXXXX)
trap 'rm -rf "$work"' EXIT
convert "$picture" -resize 80x48 -background white -gravity center -extent 80x48 "$work/src.png"
unset QT_QPA_PLATFORM
HOME=$work XDG_CONFIG_HOME=$work/config xvfb-run -a -s "-screen 0 1024x768x24" bash -s "$kpx" "$work" "$here/kpx-main.png" <<'INNER'
set -euo pipefail
kpx=$1 work=$2 out=$3
"$kpx" & pid=$!
wait_for() { for _ in $(seq 100); do w=$(xdotool search --name "$1" | head -1 || true); [ -n "$w" ] && { echo "$w"; return; }; sleep 0.2; done; return 1; }
main=$(wait_for '^KPX \[Untitled\]$')
xdotool windowfocus --sync "$main"; sleep 0.5
xclip -selection clipboard -t image/png -i "$work/src.png"; sleep 0.3
xdotool key --clearmodifiers ctrl+v; sleep 1
xdotool key --clearmodifiers alt+e; sleep 0.4; xdotool key r
dialog=$(wait_for '^Dither to ANSI')
sleep 1; xdotool windowfocus --sync "$dialog"; sleep 0.5
xdotool key --clearmodifiers alt+o; sleep 2
xdotool windowfocus --sync "$main"; sleep 0.5
import -window "$main" "$out"
kill "$pid"
INNER
echo "wrote $here/kpx-main.png"
