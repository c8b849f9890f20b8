#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds KPX and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
mkdir -p "$root/build"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/bin/kpx" "$@"
