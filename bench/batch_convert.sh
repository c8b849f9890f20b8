#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Batch conversion: kpx-convert turning a folder of photos into ANSI screens in one run
# (--out-dir, all cores), against the classic ASCII-art converter in a plain shell loop, once
# per photo (img2txt -W 78 -H 23 -f ansi -d fstein, Debian's caca-utils; the loop's output goes
# to one file, no subshell or other program per photo).
# Processor time is that of every process a run started, orphans included (build/bench/treerun);
# wall time is printed beside it. Runs alternate (ours, img2txt, ours, ...) so that a drift in
# the machine's speed hits both; medians and ratios are printed.
#  - the photos of the folder as they are (Floyd-Steinberg and Best);
#  - batches of 100, 200 and 1,000 (the photos again under other names): the processor time
#    per photo must not grow with the batch, and 200 are compared with the img2txt loop;
#  - where the time goes: the steps of a conversion over the folder's photos one after another
#    (build/bench/bench_convert_phases); "rest" is what the batch run spends beyond them.
# Usage: bench/batch_convert.sh [BUILD_DIR] [PHOTO_DIR] [RUNS] [SIZES]
#   SIZES: the batch sizes, "100 200 1000" unless given ("" leaves them out)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
photos=${2:-${KPX_CORPUS:-$root/../shared/corpus}/photos}
runs=${3:-5}
sizes=${4-100 200 1000}
convert=$build/bin/kpx-convert
run=$build/bench/treerun
phases=$build/bench/bench_convert_phases
command -v img2txt >/dev/null || { echo "img2txt is missing (apt-get install caca-utils)" >&2; exit 1; }
for f in "$convert" "$run" "$phases"; do [ -x "$f" ] || { echo "no $f: build first" >&2; exit 1; }; done
mapfile -t files < <(find "$photos" -maxdepth 1 -type f | sort)
[ ${#files[@]} -gt 0 ] || { echo "no photos in $photos" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/out

# A folder of N photos: the folder's photos again and again under new names (hard links).
batch_of() {
  local n=$1 dir=$work/in-$1
  mkdir -p "$dir"
  for ((k = 0; k < n; ++k)); do
    local f=${files[k % ${#files[@]}]}
    ln "$f" "$dir/$(printf '%04d' "$k")-${f##*/}" 2>/dev/null || cp "$f" "$dir/$(printf '%04d' "$k")-${f##*/}"
  done
}
fresh_out() { rm -rf "$out"; mkdir "$out"; }

# ours/theirs LOG DITHER FILES...: one timed run into a fresh output folder.
ours() { local log=$1 dither=$2; shift 2; fresh_out; "$run" -o "$log" "$convert" --format ans23 --fit --dither "$dither" --out-dir "$out" "$@" 2>/dev/null; }
theirs() {
  local log=$1; shift 1; fresh_out
  "$run" -o "$log" bash -c 'for f in "$@"; do img2txt -W 78 -H 23 -f ansi -d fstein "$f"; done' img2txt "$@" > "$out/all.txt"
}

median() { sed -n "s/.*\\<$1=\\([0-9.]*\\).*/\\1/p" "$2" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", NR % 2 ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
per() { awk -v a="$1" -v n="$2" 'BEGIN {printf "%.2f", a / n}'; }

ours /dev/null floyd "${files[@]}"; theirs /dev/null "${files[@]}"   # warm the caches
for ((i = 0; i < runs; ++i)); do
  ours "$work/floyd" floyd "${files[@]}"
  theirs "$work/img2txt" "${files[@]}"
  ours "$work/best" best "${files[@]}"
  fresh_out; "$run" -o "$work/single" "$convert" --format ans23 --fit --dither floyd "${files[0]}" "$out/one.ans" 2>/dev/null
done
for ((i = 0; i < runs; ++i)); do "$run" -o "$work/phases-run" "$phases" "${files[@]}" >> "$work/phases"; done

n=${#files[@]}
echo "photos: $n, runs: $runs, cores: $(nproc); processor time of every process (ms, medians), wall time beside it"
printf '%-36s %10s %10s %12s\n' "" "CPU" "wall" "CPU/photo"
row() { printf '%-36s %10s %10s %12s\n' "$1" "$(median cpu_ms "$2")" "$(median wall_ms "$2")" "$(per "$(median cpu_ms "$2")" "$3")"; }
row "kpx-convert --out-dir (floyd)" "$work/floyd" "$n"
row "kpx-convert --out-dir (best)" "$work/best" "$n"
row "img2txt loop" "$work/img2txt" "$n"
row "kpx-convert, one photo" "$work/single" 1
echo "ratio kpx-convert (floyd) / img2txt, CPU:  $(ratio "$(median cpu_ms "$work/floyd")" "$(median cpu_ms "$work/img2txt")")"
echo "ratio kpx-convert (floyd) / img2txt, wall: $(ratio "$(median wall_ms "$work/floyd")" "$(median wall_ms "$work/img2txt")")"

echo
echo "where the time goes: the steps of kpx-convert over the $n photos, one after another, in a bench"
echo "program that links the same (ms, medians)"
steps=(loading qt reader decode reduce write)
sum=0
for s in "${steps[@]}"; do
  m=$(median "$s" "$work/phases")
  sum=$(awk -v a="$sum" -v b="$m" 'BEGIN {print a + b}')
  case $s in decode|reduce|write) printf '  %-8s %9s  (%s per photo)\n' "$s" "$m" "$(per "$m" "$n")" ;; *) printf '  %-8s %9s\n' "$s" "$m" ;; esac
done
printf '  %-8s %9s  (its whole run less the steps and its measuring: the end of every process)\n' exit \
  "$(awk -v t="$(median cpu_ms "$work/phases-run")" -v s="$sum" -v m="$(median measuring "$work/phases")" 'BEGIN {printf "%.1f", t - s - m}')"
printf '  %-8s %9s  (kpx-convert --out-dir less the steps: threads, the batch checks, its end)\n' rest "$(awk -v t="$(median cpu_ms "$work/floyd")" -v s="$sum" 'BEGIN {printf "%.1f", t - s}')"

[ -n "$sizes" ] || exit 0
echo
echo "batches (floyd), runs: $runs"
printf '%-8s %10s %10s %12s %12s\n' photos CPU wall CPU/photo "vs img2txt"
base=
for size in $sizes; do
  batch_of "$size"
  mapfile -t in < <(find "$work/in-$size" -type f | sort)
  compare=$([ "$size" = 200 ] && echo 1 || echo 0)
  for ((i = 0; i < runs; ++i)); do
    ours "$work/size-$size" floyd "${in[@]}"
    [ "$compare" = 1 ] && theirs "$work/img2txt-$size" "${in[@]}"
  done
  c=$(median cpu_ms "$work/size-$size")
  vs=-
  [ "$compare" = 1 ] && vs=$(ratio "$c" "$(median cpu_ms "$work/img2txt-$size")")
  printf '%-8s %10s %10s %12s %12s\n' "$size" "$c" "$(median wall_ms "$work/size-$size")" "$(per "$c" "$size")" "$vs"
  [ -z "$base" ] && base=$(per "$c" "$size") && first=$size
  last=$(per "$c" "$size"); lastsize=$size
  rm -rf "$work/in-$size"
done
echo "CPU per photo, $lastsize against $first: $(ratio "$last" "$base")"
