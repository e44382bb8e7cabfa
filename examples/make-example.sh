#!/usr/bin/env bash
# Makes the bundled example capture examples/demo.vcd (and demo.pcap, the
# frames in it) with the synthesizer: the built-in demo scenario at
# 100 MS/s with 2 ns of jitter, the line (T1S) on channel 1 between two extra
# channels (X1, X2) that toggle every 400 and 469 ns.
# Run from the repository after building (cmake -S . -B build && ninja -C build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
"$build/lxhost" synth --demo --rate 100M --jitter-ps 2000 --seed 1 \
  --extra-channels 2 --extra-period-ns 400 --signal-channel 1 \
  -o examples/demo.vcd --frames-pcap examples/demo.pcap
