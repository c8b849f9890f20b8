#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every program in the build's bin/ carries the hardening a distribution gives its packages:
# a position-independent executable (ELF type DYN), full RELRO (a GNU_RELRO segment and
# BIND_NOW), the stack protector (__stack_chk_fail) and fortified C library calls (a __*_chk
# function wherever a function that has a checked form is called). Where a program calls such
# functions only in the plain form, the compiler may have proved every call safe (kpx-read reads
# into a buffer of a size it knows): then each of its sources must have been compiled with
# _FORTIFY_SOURCE and optimisation (compile_commands.json). A program built with the sanitizers
# is passed over (they replace these checks with their own); the helpers built without them
# are checked in every build. First the check is shown to catch a program built without any
# hardening.
# Usage: hardening.sh BUILD_DIR
set -euo pipefail
build=$1 bin=$1/bin
command -v readelf >/dev/null || { echo "SKIP: readelf missing (binutils)"; exit 77; }
work=$(mktemp -d /tmp/kpx-hardening.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The functions the C library also offers in a checked form (memcpy for __memcpy_chk, ...).
libc=$(ldd /bin/sh | awk '$1 ~ /^libc\.so/ { print $3 }')
readelf --dyn-syms -W "$libc" | awk '{ print $8 }' | sed -nE 's/^__(.*)_chk(@.*)?$/\1/p' | sort -u > "$work/fortifiable"
[ -s "$work/fortifiable" ] || { echo "no __*_chk functions found in $libc"; exit 1; }

# check PROGRAM: prints what the program lacks, one line each; nothing when it has it all.
check() {
  local program=$1 header segments dynamic symbols
  header=$(readelf -h -W "$program")
  segments=$(readelf -l -W "$program")
  dynamic=$(readelf -d -W "$program")
  symbols=$(readelf --dyn-syms -W "$program" | awk '{ print $8 }' | sed 's/@.*//' | sort -u)
  grep -qE 'Type: +DYN' <<<"$header" || echo "not position-independent ($(grep -oE "Type: +[A-Z]+" <<<"$header" | tr -s " "))"
  grep -q 'GNU_RELRO' <<<"$segments" || echo "no RELRO segment"
  grep -qE '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || echo "not bound at start-up (no BIND_NOW)"
  grep -qx '__stack_chk_fail' <<<"$symbols" || echo "no stack protector (__stack_chk_fail)"
  local plain checked
  plain=$(grep -xF -f "$work/fortifiable" <<<"$symbols" | tr '\n' ' ' || true)
  checked=$(grep -cE '^__.*_chk$' <<<"$symbols" || true)
  if [ -n "$plain" ] && [ "$checked" -eq 0 ] && ! compiled_fortified "$(basename "$program")"; then
    echo "no fortified calls (only plain: $plain)"
  fi
}

# compiled_fortified NAME: every source of the program NAME was compiled with _FORTIFY_SOURCE
# and optimisation, as the build's compile_commands.json records it.
compiled_fortified() {
  local commands
  [ -f "$build/compile_commands.json" ] || return 1
  commands=$(grep -F '"command":' "$build/compile_commands.json" | grep -F "CMakeFiles/$1.dir/" || true)
  [ -n "$commands" ] || return 1
  ! grep -vE -- '-D_FORTIFY_SOURCE=[23]( |$)' <<<"$commands" | grep -q . || return 1
  ! grep -vE -- ' -O[123s]( |$)' <<<"$commands" | grep -q . || return 1
  return 0
}

sanitized() {   # the sanitizers' runtime is linked in (clang) or loaded (gcc)
  readelf -d -W "$1" | grep -qE 'NEEDED.*lib(a|ub|t|l)san' && return 0
  readelf -s -W "$1" | awk '{ print $8 }' | grep -qE '^__(asan|ubsan|tsan)_' && return 0
  return 1
}

# The check finds the faults: a program built without hardening lacks all five.
if command -v c++ >/dev/null; then
  cat > "$work/bare.cpp" <<'CPP'
#include <cstdio>
#include <cstring>
int main(int argc, char **argv)
{
    char buffer[64];
    std::strcpy(buffer, argv[0]);
    std::printf("%s %d\n", buffer, argc);
    return 0;
}
CPP
  c++ -O2 -U_FORTIFY_SOURCE -fno-stack-protector -fno-pie -no-pie -Wl,-z,norelro -Wl,-z,lazy \
      "$work/bare.cpp" -o "$work/bare"
  found=$(check "$work/bare" | wc -l)
  [ "$found" -eq 5 ] || { echo "the check missed faults of an unhardened program:"; check "$work/bare"; exit 1; }
  echo "an unhardened program is caught: $(check "$work/bare" | tr '\n' ';')"
fi

fail=0 checked=0
for program in "$bin"/*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  [ "$(head -c 4 "$program" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  name=$(basename "$program")
  if sanitized "$program"; then echo "$name: built with the sanitizers, passed over"; continue; fi
  lacks=$(check "$program")
  checked=$((checked + 1))
  if [ -n "$lacks" ]; then
    echo "$name:"; sed 's/^/  /' <<<"$lacks"; fail=1
  else
    echo "$name: PIE, full RELRO, stack protector, fortified$(grep -qE '__[A-Za-z0-9_]*_chk(@|$)' <(readelf --dyn-syms -W "$program" | awk '{ print $8 }') || echo ' (every call proved safe when compiled)')"
  fi
done
[ $checked -gt 0 ] || { echo "no program without the sanitizers in $bin"; exit 1; }
exit $fail
