#!/usr/bin/env bash
# End-to-end benchmark: one second of a fully loaded 10BASE-T1S bus at
# 100 MS/s, synthesized, then decoded by lxhost with the report, PCAP,
# labels and SVG written. Prints lxhost's phase timings and the peak memory.
#
#   bench/e2e/decode_loaded_bus.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$root/bench/e2e/make_loaded_bus.py" "$work/loaded.pcap" 820
"$build/lxhost" synth --pcap "$work/loaded.pcap" --no-plca --silence-ns 200 -o "$work/loaded.vcd"
ls -l "$work/loaded.vcd"

mkdir -p "$work/out"
/usr/bin/time -v "$build/lxhost" decode "$work/loaded.vcd" --channel T1S --no-progress --timings \
  --report "$work/out/report.csv" --report-format csv --pcap "$work/out" \
  2> "$work/time.txt" > /dev/null
grep -E 'lxhost|Elapsed|Maximum resident' "$work/time.txt"
