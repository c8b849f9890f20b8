#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# kpx-convert's manual page and its --help say the same: the same options and the same exit
# statuses. Usage: manpage-matches-help.sh KPX_CONVERT MANPAGE
set -euo pipefail
program=$1 page=$2
help=$("$program" --help)

# Help: the option column of the option lines (two spaces or more end it), and the numbers of
# the "Exit status:" list.
help_options=$(sed -nE '/^ {1,8}-/{s/^ +//;s/ {2,}.*//;p}' <<<"$help" \
  | grep -oE '(^|[ ,])--?[A-Za-z0-9][-A-Za-z0-9]*' | tr -d ' ,' | sort -u)
help_status=$(sed -n '/^Exit status:/,/^$/p' <<<"$help" | sed -nE 's/^ {1,4}([0-9]+) .*/\1/p' | sort -u)

# Manual page: the tags (the line after .TP) of the OPTIONS and EXIT STATUS sections; a
# nested list (.RS ... .RE, the --format names) is not an option.
section() {
  awk -v want="$1" '
    /^\.SH / { inside = (substr($0, 5) == want || substr($0, 5) == "\"" want "\""); next }
    !inside { next }
    /^\.RS/ { depth++; next }
    /^\.RE/ { depth--; next }
    depth == 0 && tag { print; tag = 0; next }
    depth == 0 && /^\.TP/ { tag = 1 }' "$page" | sed -E 's/\\-/-/g; s/\\f[BIRP]//g; s/^\.[A-Z]+ //'
}
man_options=$(section OPTIONS | grep -oE '(^|[ ,"])--?[A-Za-z0-9][-A-Za-z0-9]*' | tr -d ' ,"' | sort -u)
man_status=$(section "EXIT STATUS" | grep -oE '^[0-9]+' | sort -u)

status=0
compare() {
  if [ "$2" != "$3" ]; then
    echo "$1 differ (< --help, > $(basename "$page")):"
    diff <(echo "$2") <(echo "$3") || true
    status=1
  else
    echo "$1 agree: $(echo $2)"
  fi
}
[ -n "$help_options" ] || { echo "no options found in --help"; exit 1; }
compare "options" "$help_options" "$man_options"
compare "exit statuses" "$help_status" "$man_status"
exit $status
