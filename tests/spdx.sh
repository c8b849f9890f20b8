#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file of the project names its licence in its first comment:
# "SPDX-License-Identifier: MIT" within its first three lines (after a #! line or an XML
# declaration). Source files are the tracked C++, CMake, shell and Python files, the
# packaging templates and anything that starts with #!; pictures, recordings, fixtures and
# the fuzzing corpora are data and are not looked at.
# Usage: spdx.sh ROOT          lists the files without the line (and fails if there are any)
#        spdx.sh --fix ROOT    adds the line to them, in each file's own comment syntax
set -euo pipefail
fix=0
[ "${1:-}" = --fix ] && { fix=1; shift; }
root=$1
cd "$root"
tag='SPDX-License-Identifier: MIT'

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files)
else
  files=$(find . -path ./.git -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||')
fi

# comment_for FILE: the comment that carries the tag in this kind of file, or nothing.
comment_for() {
  case $1 in
    fuzz/seeds/*|fuzz/corpus/*) return ;;
    *.cpp|*.h) echo "// $tag" ;;
    *.cmake|*/CMakeLists.txt|CMakeLists.txt|*.sh|*.py|*.bash-completion|*.desktop.in) echo "# $tag" ;;
    *.xml|*.xml.in) echo "<!-- $tag -->" ;;
    *.[1-8].in) echo ".\\\" $tag" ;;
    *) [ "$(head -c 2 "$1" 2>/dev/null)" = '#!' ] && echo "# $tag" ;;
  esac
  return 0
}

missing=()
while IFS= read -r f; do
  [ -f "$f" ] || continue
  comment=$(comment_for "$f")
  [ -n "$comment" ] || continue
  head -n 3 "$f" | grep -qF "$tag" && continue
  missing+=("$f")
  [ $fix -eq 1 ] || continue
  # After a first line that must stay first (#! or <?xml ...?>), else at the very top.
  if head -n 1 "$f" | grep -qE '^(#!|<\?xml)'; then
    awk -v c="$comment" 'NR == 1 { print; print c; next } { print }' "$f" > "$f.spdx"
  else
    { printf '%s\n' "$comment"; cat "$f"; } > "$f.spdx"
  fi
  chmod --reference="$f" "$f.spdx"
  mv "$f.spdx" "$f"
done <<<"$files"

if [ ${#missing[@]} -eq 0 ]; then
  echo "every source file carries \"$tag\""
  exit 0
fi
if [ $fix -eq 1 ]; then
  printf 'added to %s\n' "${missing[@]}"
  exit 0
fi
echo "${#missing[@]} source files without \"$tag\" in their first comment (tests/spdx.sh --fix ROOT adds it):"
printf '  %s\n' "${missing[@]}"
exit 1
