#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds KPX and runs every test twice: in a normal build, then in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, where any report fails the run; then
# fuzzes each fuzz target briefly (scripts/fuzz.sh), where any finding fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" test

source "$root/scripts/test-services.sh"
start_test_services

status=0
echo "== build"
mkdir -p "$root/build"
"$root/scripts/build.sh" "$root/build"
echo "== tests"
ctest --test-dir "$root/build" --output-on-failure -j2 || status=1

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
mkdir -p "$root/build-asan"
"$root/scripts/build.sh" "$root/build-asan" -DKPX_SANITIZE=ON -DKPX_BENCHMARKS=OFF
echo "== tests under the sanitizers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$root/build-asan" --output-on-failure -j2 || status=1

echo "== a short fuzzing run of every fuzz target (sanitizers on; any finding fails)"
"$root/scripts/fuzz.sh" 30 || status=1

[ $status -eq 0 ] && echo "== all tests passed" || echo "== TESTS FAILED"
exit $status
