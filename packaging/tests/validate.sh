#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop entry, the AppStream metadata, the MIME types and the manual pages pass their
# validators.
# Usage: validate.sh DESKTOP_FILE METAINFO_FILE MIME_PACKAGE MANPAGE...
# Ends with 77 (a skip) when a validator is not installed (scripts/deps.sh test installs them).
set -euo pipefail
desktop=$1 metainfo=$2 mime=$3; shift 3
for tool in desktop-file-validate appstreamcli man update-mime-database; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing (scripts/deps.sh test installs it)"; exit 77; }
done

status=0
echo "== desktop-file-validate $(basename "$desktop")"
out=$(desktop-file-validate "$desktop" 2>&1) || status=1
[ -z "$out" ] || { echo "$out"; status=1; }

echo "== appstreamcli validate --no-net $(basename "$metainfo")"
appstreamcli validate --no-net "$metainfo" || status=1

echo "== update-mime-database with $(basename "$mime")"
# The package compiled alone into a scratch database: a malformed file is refused, and each
# console screen extension must come out with its type.
mimeroot=$(mktemp -d /tmp/kpx-mime.XXXXXX)
mimedir=$mimeroot/mime
mkdir -p "$mimedir/packages"
cp "$mime" "$mimedir/packages/kpx.xml"
if out=$(XDG_DATA_HOME=$mimeroot update-mime-database "$mimedir" 2>&1) && [ -z "$out" ]; then
  for glob in '*.ans' '*.pcb' '*.bas'; do
    grep -qF ":$glob" "$mimedir/globs" || { echo "no type for $glob"; status=1; }
  done
else
  echo "$out"; status=1
fi
rm -rf "$mimeroot"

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
