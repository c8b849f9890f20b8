#!/usr/bin/env bash
# The desktop entry, the AppStream metadata and the manual pages pass their validators.
# Usage: validate.sh DESKTOP_FILE METAINFO_FILE MANPAGE...
# Ends with 77 (a skip) when a validator is not installed (scripts/deps.sh test installs them).
set -euo pipefail
desktop=$1 metainfo=$2; shift 2
for tool in desktop-file-validate appstreamcli man; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing (scripts/deps.sh test installs it)"; exit 77; }
done

status=0
echo "== desktop-file-validate $(basename "$desktop")"
out=$(desktop-file-validate "$desktop" 2>&1) || status=1
[ -z "$out" ] || { echo "$out"; status=1; }

echo "== appstreamcli validate --no-net $(basename "$metainfo")"
appstreamcli validate --no-net "$metainfo" || status=1

for page in "$@"; do
  echo "== man --warnings -l $(basename "$page")"
  # A warning (a line that cannot be adjusted, a bad request) fails.
  for width in 80; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=$width man --warnings -l "$page" 2>&1 >/dev/null) || status=1
    [ -z "$warnings" ] || { echo "at width $width:"; echo "$warnings"; status=1; }
  done
done
[ $status -eq 0 ] && echo "all valid"
exit $status
