#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds mkart and redraws every picture in assets/.
# Usage: tools/mkart/make-art.sh [SHEETDIR]   (SHEETDIR: also write enlarged contact sheets there)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${MKART_BUILD_DIR:-$root/build-mkart}
cmake -S "$root/tools/mkart" -B "$build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j"$(nproc)" > /dev/null
if [ $# -ge 1 ]; then
  "$build/mkart" "$root/assets" --sheets "$1"
else
  "$build/mkart" "$root/assets"
fi
echo "Artwork written to $root/assets"
