#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# One picture: kpx-convert --fit --dither floyd --format ans23 on a 640-pixel photo (JPEG and
# PNG, each also with a 44 KB EXIF block as cameras write it), against the two peers in the
# same run: img2txt -W 78 -H 23 -f ansi (caca-utils) and chafa -s 78x23 --symbols half -c 16.
# Processor time is that of every process a run started, orphans included (build/bench/treerun,
# a sub-reaper); memory is the sum of the peak resident memory of each of those processes
# (treerun --memory, separate runs). Runs alternate (kpx, img2txt, chafa, kpx, ...) so that a
# drift in the machine's speed hits all three; medians and ratios are printed, then where
# kpx-convert's time goes (build/bench/bench_convert_phases, medians).
# Usage: bench/one_picture.sh [BUILD_DIR] [RUNS] [SOURCE_PICTURE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-21}
source=${3:-${KPX_CORPUS:-$root/../shared/corpus}/photos/skimage-coffee.png}
convert=$build/bin/kpx-convert
run=$build/bench/treerun
phases=$build/bench/bench_convert_phases
for tool in img2txt chafa; do command -v $tool >/dev/null || { echo "$tool is missing (scripts/deps.sh test)" >&2; exit 1; }; done
for f in "$convert" "$run" "$phases"; do [ -x "$f" ] || { echo "no $f: build first" >&2; exit 1; }; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$phases" --make-photos "$work" "$source"
photos=(photo.jpg photo-exif.jpg photo.png photo-exif.png)

# The commands, by name; each writes its screen into $work.
cmd_kpx() { "$@" "$convert" --fit --dither floyd --format ans23 "$work/$photo" "$work/out.ans" 2>/dev/null; }
cmd_img2txt() { "$@" img2txt -W 78 -H 23 -f ansi "$work/$photo" > "$work/out.img2txt"; }
cmd_chafa() { "$@" chafa -s 78x23 --symbols half -c 16 "$work/$photo" > "$work/out.chafa"; }
tools=(kpx img2txt chafa)

# The median of field $1 (cpu_ms, peak_kb_sum, ...) of the treerun lines in file $2.
median() { sed -n "s/.*\\<$1=\\([0-9.]*\\).*/\\1/p" "$2" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", NR % 2 ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

for photo in "${photos[@]}"; do
  for t in "${tools[@]}"; do cmd_$t "$run" -o /dev/null; done   # warm the caches
  for ((i = 0; i < runs; ++i)); do
    for t in "${tools[@]}"; do cmd_$t "$run" -o "$work/$t.$photo.cpu"; done
  done
  for ((i = 0; i < 3; ++i)); do
    for t in "${tools[@]}"; do cmd_$t "$run" --memory -o "$work/$t.$photo.mem"; done
  done
  for ((i = 0; i < runs; ++i)); do "$run" -o "$work/phases-run.$photo" "$phases" "$work/$photo" >> "$work/phases.$photo"; done
done

echo "one picture, 640 pixels wide, $runs runs, processor time of every process (ms, medians), cores: $(nproc)"
printf '%-16s %9s %9s %9s %11s %9s %14s %11s %9s\n' photo kpx img2txt chafa kpx/img2txt kpx/chafa "kpx MB (proc)" "img2txt MB" "chafa MB"
for photo in "${photos[@]}"; do
  k=$(median cpu_ms "$work/kpx.$photo.cpu"); i=$(median cpu_ms "$work/img2txt.$photo.cpu"); c=$(median cpu_ms "$work/chafa.$photo.cpu")
  mb() { awk -v kb="$(median peak_kb_sum "$work/$1.$photo.mem")" 'BEGIN {printf "%.1f", kb / 1024}'; }
  procs=$(median processes "$work/kpx.$photo.mem" | cut -d. -f1)
  printf '%-16s %9s %9s %9s %11s %9s %14s %11s %9s\n' "$photo" "$k" "$i" "$c" "$(ratio "$k" "$i")" "$(ratio "$k" "$c")" \
    "$(mb kpx) ($procs)" "$(mb img2txt)" "$(mb chafa)"
done

echo
echo "where the processor time goes (ms, medians): the steps as kpx-convert takes them, in a bench"
echo "program that links the same; exit is its whole run less the steps and its measuring (the end"
echo "of every process); total is its whole run less its measuring, kpx that of kpx-convert above"
steps=(loading qt reader decode reduce write)
printf '%-16s' photo; for s in "${steps[@]}"; do printf ' %8s' "$s"; done; printf ' %8s %8s %8s\n' exit total kpx
for photo in "${photos[@]}"; do
  printf '%-16s' "$photo"
  sum=0
  for s in "${steps[@]}"; do
    m=$(median "$s" "$work/phases.$photo")
    sum=$(awk -v a="$sum" -v b="$m" 'BEGIN {print a + b}')
    printf ' %8s' "$m"
  done
  total=$(median cpu_ms "$work/phases-run.$photo")
  measuring=$(median measuring "$work/phases.$photo")
  printf ' %8s %8s %8s\n' "$(awk -v t="$total" -v s="$sum" -v m="$measuring" 'BEGIN {printf "%.1f", t - s - m}')" "$(awk -v t="$total" -v m="$measuring" 'BEGIN {printf "%.1f", t - m}')" "$(median cpu_ms "$work/kpx.$photo.cpu")"
done
