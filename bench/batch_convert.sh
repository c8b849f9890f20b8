#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Batch conversion speed: kpx-convert turning a folder of photos into ANSI screens in one run
# (--out-dir, all cores), against the classic ASCII-art converter run once per photo
# (img2txt -W 78 -H 23 -f ansi -d fstein, Debian's caca-utils), and one photo on its own.
# Runs alternate (ours, img2txt, ours, ...) so that a drift in the machine's speed hits both;
# the medians and their ratio are printed.
# Usage: bench/batch_convert.sh [BUILD_DIR] [PHOTO_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
photos=${2:-$root/../shared/corpus/photos}
runs=${3:-7}
convert=$build/bin/kpx-convert
command -v img2txt >/dev/null || { echo "img2txt is missing (apt-get install caca-utils)" >&2; exit 1; }
[ -x "$convert" ] || { echo "no $convert: build first" >&2; exit 1; }
mapfile -t files < <(find "$photos" -maxdepth 1 -type f | sort)
[ ${#files[@]} -gt 0 ] || { echo "no photos in $photos" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

now() { date +%s%N; }
ours() { "$convert" --format ans23 --fit --dither floyd --out-dir "$out" "${files[@]}" 2>/dev/null; }
ours_best() { "$convert" --format ans23 --fit --dither best --out-dir "$out" "${files[@]}" 2>/dev/null; }
theirs() { for f in "${files[@]}"; do img2txt -W 78 -H 23 -f ansi -d fstein "$f" > "$out/$(basename "$f").txt"; done; }
single() { "$convert" --format ans23 --fit --dither floyd "${files[0]}" "$out/one.ans" 2>/dev/null; }
median() { sort -n | awk '{a[NR]=$1} END {m = NR % 2 ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; printf "%.1f", m / 1e6}'; }

declare -a a b c s
ours; theirs; single   # warm the caches
for ((i = 0; i < runs; ++i)); do
  t=$(now); ours; a+=($(( $(now) - t )))
  t=$(now); theirs; b+=($(( $(now) - t )))
  t=$(now); ours_best; c+=($(( $(now) - t )))
  t=$(now); single; s+=($(( $(now) - t )))
done
ma=$(printf '%s\n' "${a[@]}" | median)
mb=$(printf '%s\n' "${b[@]}" | median)
mc=$(printf '%s\n' "${c[@]}" | median)
ms=$(printf '%s\n' "${s[@]}" | median)
echo "photos: ${#files[@]}, runs: $runs, cores: $(nproc)"
echo "kpx-convert --out-dir (floyd), one run:  $ma ms"
echo "kpx-convert --out-dir (best), one run:   $mc ms"
echo "img2txt once per photo:                  $mb ms"
echo "ratio kpx-convert (floyd) / img2txt:     $(awk -v a="$ma" -v b="$mb" 'BEGIN {printf "%.2f", a / b}')"
echo "kpx-convert, one photo:                  $ms ms"
