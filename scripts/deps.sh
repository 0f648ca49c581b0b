#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing (fresh machines).
# libclang-rt-dev holds libFuzzer and the sanitizer runtimes for clang (only recommended by clang).
set -euo pipefail
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in g++ clang libclang-rt-dev cmake ninja-build libgtest-dev libbenchmark-dev libembree-dev ccache libpng-dev; do
  have "$pkg" || need+=("$pkg")
done
if ((${#need[@]})); then
  echo "[deps] installing: ${need[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
