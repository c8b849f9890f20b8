#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the program's cue recordings: eight spoken voice cues (0000_001.x24 .. 0000_008.x24)
# and three sound effects (0000_001.x25 .. 0000_003.x25). Each is a plain 16 kHz mono 16-bit
# WAV file under the name the program looks for. Needs espeak-ng and sox (Debian packages
# espeak-ng and sox). The output is committed; run this again only to change a recording.
# Usage: assets/cues/make-cues.sh [output folder]   (default: this script's folder)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Common output form: 16 kHz, mono, 16-bit WAV; no dither noise, so runs are repeatable.
fmt=(-r 16000 -c 1 -b 16 -t wav)

# Voice cues: a word or two that names the action the cue accompanies.
voice=(
  "Open"          # 1 File > Open/Import
  "Background"    # 2 background colour button of the open dialog
  "Preferences"   # 3 File > Preferences
  "O K"           # 4 a dialog confirmed or closed with its main button
  "Loading"       # 5 the open dialog loads a picture
  "Exporting"     # 6 an export starts
  "New image"     # 7 File > New
  "Save"          # 8 File > Save...
)
for i in "${!voice[@]}"; do
  n=$((i + 1))
  espeak-ng -v en-us -s 165 -p 45 -a 160 -w "$work/v$n.wav" "${voice[$i]}"
  # Cut the leading and trailing silence so the cue starts with the action, then level it.
  sox --no-dither "$work/v$n.wav" "${fmt[@]}" "$out/0000_00$n.x24" \
    silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse norm -3 fade t 0.005 reverse fade t 0.02 reverse
done

# Sound effects, synthesised. The short ones end in a little silence: the sound service
# starts a stream only once it has a few tens of milliseconds buffered.
# 1: a short click (palette, copy, paste, undo, about).
sox --no-dither -n "${fmt[@]}" "$out/0000_001.x25" synth 0.045 sine 1900 fade q 0.002 0.045 0.035 vol 0.7 pad 0 0.15
# 2: a switch: two quick ticks, the second higher (tool buttons, the preference switches).
sox --no-dither -n -r 16000 -c 1 -b 16 "$work/t1.wav" synth 0.03 square 900 fade q 0.001 0.03 0.025 vol 0.35
sox --no-dither -n -r 16000 -c 1 -b 16 "$work/gap.wav" trim 0 0.04
sox --no-dither -n -r 16000 -c 1 -b 16 "$work/t2.wav" synth 0.03 square 1350 fade q 0.001 0.03 0.025 vol 0.35
sox --no-dither "$work/t1.wav" "$work/gap.wav" "$work/t2.wav" "${fmt[@]}" "$out/0000_002.x25" pad 0 0.15
# 3: the exit chime: two falling bell tones.
sox --no-dither -n -r 16000 -c 1 -b 16 "$work/c1.wav" synth 0.25 sine 1046.5 fade q 0.005 0.25 0.2 vol 0.4
sox --no-dither -n -r 16000 -c 1 -b 16 "$work/c2.wav" synth 0.45 sine 784 fade q 0.005 0.45 0.4 vol 0.4
sox --no-dither "$work/c1.wav" "$work/c2.wav" "${fmt[@]}" "$out/0000_003.x25"

ls -l "$out"/0000_00?.x2?
