#!/usr/bin/env bash
# Installs what the build needs, builds lxhost and the plug-in, and runs the
# main job on the bundled example capture.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
./build/lxhost decode
