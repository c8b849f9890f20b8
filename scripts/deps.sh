#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build and the tests need, when they are missing.
# Usage: scripts/deps.sh [run|test]
set -euo pipefail

build_pkgs=(build-essential cmake pkg-config qt6-base-dev qt6-multimedia-dev libwmf-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev
            qt6-image-formats-plugins libqt6svg6
            libgl-dev fonts-urw-base35 fonts-dejavu-core fonts-dejavu-extra fonts-liberation)
test_pkgs=(xvfb xauth xdotool x11-utils twm pulseaudio pulseaudio-utils clang libclang-rt-14-dev chafa caca-utils
           desktop-file-utils appstream man-db dpkg-dev file lintian shared-mime-info)

want=("${build_pkgs[@]}")
[ "${1:-run}" = test ] && want+=("${test_pkgs[@]}")

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
