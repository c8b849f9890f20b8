#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzz targets with clang and runs each for the given number of seconds.
# Usage: scripts/fuzz.sh [--keep-going] SECONDS [TARGET...]      (default: every target)
# --keep-going runs each target in libFuzzer's fork mode, which carries on past a finding and
# collects every one of them (for long runs); without it the first finding stops the target.
# The growing corpus lives in build-fuzz/corpus/<target>; it starts from fuzz/seeds/<name>
# (the hand-made seeds and every fixed reproducer), fuzz/corpus/<target> (the minimised corpus
# of the long runs) and, where it exists, the shared sample corpus beside the project. Crashes, leaks, timeouts
# and out-of-memory inputs land in build-fuzz/artifacts/<target>/ and fail the run; add each
# fixed reproducer to fuzz/seeds/<target>/ as a regression case.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
keep_going=0
[ "${1:-}" = --keep-going ] && { keep_going=1; shift; }
seconds=${1:?seconds per target}; shift || true
build="$root/build-fuzz"

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DKPX_FUZZ=ON -DKPX_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(sed -n 's/^kpx_add_fuzzer(\([a-z_]*\) .*/\1/p' "$root/fuzz/CMakeLists.txt"))
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

shared="$root/../shared/corpus"
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"; artifacts="$build/artifacts/$t"
  rm -rf "$artifacts"; mkdir -p "$corpus" "$artifacts"
  dirs=("$corpus" "$root/fuzz/seeds/${t#fuzz_}")
  [ -d "$root/fuzz/corpus/$t" ] && dirs+=("$root/fuzz/corpus/$t")
  case $t in
    fuzz_picture) for d in bmp ico wmf; do [ -d "$shared/$d" ] && dirs+=("$shared/$d"); done ;;
  esac
  mode=()
  [ $keep_going -eq 1 ] && mode=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
  echo "== $t for ${seconds}s"
  if ! "$build/bin/$t" "${mode[@]}" "${dirs[@]}" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=1024 -malloc_limit_mb=96 -artifact_prefix="$artifacts/" -print_final_stats=1 \
        2> "$build/$t.log"; then
    status=1
    tail -40 "$build/$t.log"
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$t.log" | tr '\n' ' '; echo
  found=$(ls "$artifacts" | wc -l)
  [ "$found" -eq 0 ] || { echo "$found finding(s) in $artifacts"; status=1; }
  echo "corpus: $(ls "$corpus" | wc -l) files"
done
exit $status
