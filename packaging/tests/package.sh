#!/usr/bin/env bash
# The Debian package: `cpack -G DEB` from the build folder; its file list is exactly the
# install layout under /usr, its dependencies come from dpkg-shlibdeps, and the packaged
# kpx-convert runs from an extracted copy (no system install).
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
[ $fail -eq 0 ] && echo "package file list, dependencies and packaged kpx-convert are right"
exit $fail
