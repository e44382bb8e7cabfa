#!/usr/bin/env bash
# Installs the Debian packages that building, testing, the screenshots and
# the end-to-end benchmarks (/usr/bin/time for peak memory) need.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qtbase5-dev qttools5-dev qttools5-dev-tools
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsigrok-dev sigrok-cli libcli11-dev libzip-dev zlib1g-dev libdeflate-dev
  clang libclang-rt-14-dev libfuzzer-14-dev
  tshark python3-scapy xvfb xauth chromium fonts-dejavu-core fonts-noto-cjk time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  run=()
  [ "$(id -u)" -eq 0 ] || run=(sudo -E)
  export DEBIAN_FRONTEND=noninteractive
  "${run[@]}" apt-get update
  "${run[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
