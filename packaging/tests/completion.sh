#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion of kpx-convert offers what the program accepts: its options, the
# --format names and the --dither methods, each read from the program itself.
# Usage: completion.sh KPX_CONVERT COMPLETION_FILE
set -euo pipefail
program=$1
source "$2"

complete_words() {   # complete_words WORD...: the candidates for the last word
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$#
  _kpx_convert
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

fail=0
expect() {   # expect WHAT PREVIOUS CURRENT CANDIDATE...: each candidate is offered
  local what=$1 prev=$2 cur=$3 got; shift 3
  if [ -n "$prev" ]; then got=$(complete_words "$prev" "$cur"); else got=$(complete_words "$cur"); fi
  for want in "$@"; do
    grep -qx -- "$want" <<<"$got" || { echo "$what: \"$want\" not offered (got: $(echo $got))"; fail=1; }
  done
}
expect "options" "" -- --format --check --background --dither --brightness --contrast --fit --help
expect "--format names" --format a ans46 ans23
expect "--format names" --format "" ans46 ans23 ice23 pcb23 bas23 pcb46 bas46
expect "SAUCE options" "" --s --sauce
expect "SAUCE options" "" --a --author
expect "--dither methods" --dither "" none floyd stucki burkes sierra stevenson jarvis ordered
expect "background colours" --background 1 1 10 15
mkdir -p "${TMPDIR:-/tmp}/kpx-completion-dir.$$"
expect "folders for --out-dir" --out-dir "${TMPDIR:-/tmp}/kpx-completion-dir.$$" "${TMPDIR:-/tmp}/kpx-completion-dir.$$"
rmdir "${TMPDIR:-/tmp}/kpx-completion-dir.$$"

# Every offered format and method is accepted by the program.
formats=$(complete_words --format '')
for f in $formats; do
  "$program" --format "$f" /nonexistent.bmp /dev/null 2>&1 | grep -q 'unknown\|must be' && { echo "--format $f refused"; fail=1; }
done
methods=$(complete_words --dither '')
for m in $methods; do
  "$program" --dither "$m" --check /nonexistent.bmp 2>&1 | grep -q 'unknown' && { echo "--dither $m refused"; fail=1; }
done
[ $fail -eq 0 ] && echo "completion offers $(echo $(complete_words --) | wc -w) options, $(echo $formats | wc -w) formats, $(echo $methods | wc -w) methods"
exit $fail
