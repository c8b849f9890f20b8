#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` from the build folder; its file list is exactly the
# install layout under /usr, its dependencies come from dpkg-shlibdeps, the packaged
# kpx-convert runs from an extracted copy (no system install), it carries the licence and NEWS
# as its changelog, and lintian finds no error and no warning in it (its info and pedantic
# notes are printed; lintian is skipped when it is not installed).
# Usage: package.sh BUILD_DIR SOURCE_DIR APP_ID
set -euo pipefail
build=$1 source=$2 appid=$3
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing (scripts/deps.sh test installs dpkg-dev)"; exit 77; }
done
work=$(mktemp -d /tmp/kpx-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/*.deb)
echo "built $(basename "$deb"), $(stat -c %s "$deb") bytes"

fail=0
expected=$(cat <<LIST | sort
./usr/bin/kpx
./usr/bin/kpx-convert
./usr/libexec/kpx/kpx-read
./usr/share/kpx/0000_001.x24
./usr/share/kpx/0000_002.x24
./usr/share/kpx/0000_003.x24
./usr/share/kpx/0000_004.x24
./usr/share/kpx/0000_005.x24
./usr/share/kpx/0000_006.x24
./usr/share/kpx/0000_007.x24
./usr/share/kpx/0000_008.x24
./usr/share/kpx/0000_001.x25
./usr/share/kpx/0000_002.x25
./usr/share/kpx/0000_003.x25
./usr/share/kpx/KPX-32.HLP
./usr/share/applications/$appid.desktop
./usr/share/metainfo/$appid.metainfo.xml
./usr/share/icons/hicolor/16x16/apps/$appid.png
./usr/share/icons/hicolor/32x32/apps/$appid.png
./usr/share/icons/hicolor/48x48/apps/$appid.png
./usr/share/icons/hicolor/64x64/apps/$appid.png
./usr/share/icons/hicolor/128x128/apps/$appid.png
./usr/share/icons/hicolor/256x256/apps/$appid.png
./usr/share/man/man1/kpx.1.gz
./usr/share/man/man1/kpx-convert.1.gz
./usr/share/bash-completion/completions/kpx-convert
./usr/share/mime/packages/kpx.xml
./usr/share/doc/kpx/copyright
./usr/share/doc/kpx/changelog.gz
./usr/share/lintian/overrides/kpx
LIST
)
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
if [ "$expected" != "$actual" ]; then
  echo "file list differs (< expected, > package):"
  diff <(echo "$expected") <(echo "$actual") || true
  fail=1
fi

# Dependencies from dpkg-shlibdeps: Qt for the programs, libwmf for the helper, and the C
# library; the picture format plugins are named by hand (they are loaded, not linked).
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6multimedia6 'libwmf0.2-7|libwmf-0.2-7' qt6-image-formats-plugins; do
  grep -qE "(^|, )($lib)( |,|$)" <<<"$depends" || { echo "Depends lacks $lib"; fail=1; }
done

mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/kpx-convert" --help > "$work/help.txt" || { echo "packaged kpx-convert --help failed"; fail=1; }
grep -q -- '--format' "$work/help.txt" || { echo "packaged kpx-convert --help printed:"; cat "$work/help.txt"; fail=1; }
"$work/root/usr/bin/kpx-convert" --check "$source/tests/fixtures/square.wmf" > "$work/check.txt" || [ $? -eq 3 ]
grep -q '^reduction_needed=' "$work/check.txt" || { echo "packaged kpx-convert could not read a metafile"; fail=1; }

# The licence and the changelog: the copyright file names the MIT licence in Debian's
# machine-readable form, the changelog's newest entry is this version.
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$work/root/usr/share/doc/kpx/copyright" \
  && grep -q '^License: MIT$' "$work/root/usr/share/doc/kpx/copyright" || { echo "copyright is not the MIT licence in Debian's form"; fail=1; }
version=$(dpkg-deb -f "$deb" Version)
zcat "$work/root/usr/share/doc/kpx/changelog.gz" | head -n1 | grep -qF "kpx ($version) " \
  || { echo "changelog.gz does not start with version $version"; fail=1; }
# No placeholder address anywhere in the package's metadata.
if dpkg-deb -I "$deb" control | grep -qi 'example\.\(org\|com\)' \
   || grep -rqi 'example\.\(org\|com\)' "$work/root/usr/share/applications" "$work/root/usr/share/metainfo"; then
  echo "a placeholder address (example.org) ships"; fail=1
fi

if command -v lintian >/dev/null; then
  # Info and pedantic tags are shown; an error or a warning fails.
  lintian --display-info --pedantic --show-overrides --tag-display-limit 0 "$deb" > "$work/lintian.txt" 2>&1 || true
  echo "lintian $(lintian --version | awk '{ print $2 }'):"
  grep -v 'running with root privileges' "$work/lintian.txt" | sed 's/^/  /' || true
  if grep -qE '^[EW]: ' "$work/lintian.txt"; then echo "lintian reports errors or warnings"; fail=1; fi
else
  echo "lintian is not installed (scripts/deps.sh test installs it); its check is skipped"
fi
[ $fail -eq 0 ] && echo "package file list, dependencies, packaged kpx-convert, licence and changelog are right"
exit $fail
