#!/usr/bin/env bash
# End-to-end benchmark: a fully loaded 10BASE-T1S bus at 100 MS/s,
# synthesized, then decoded by lxhost with the report (CSV), PCAP and pcapng
# written. Prints, per capture length, lxhost's wall time split (reading,
# decoding, plug-in report, outputs) and the peak memory; each capture is
# deleted once it is decoded. Then the first length as a sigrok session
# (.sr), and what --pcapng costs on the VCD.
#
#   bench/e2e/decode_loaded_bus.sh [BUILD_DIR] [SECONDS ...]   (default: 1)
#
# A second of the loaded bus is a 260 MB VCD; 5 s is 1.4 GB.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
lengths=("${@:-1}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

framesPerSecond=820
for seconds in "${lengths[@]}"; do
  python3 "$root/bench/e2e/make_loaded_bus.py" "$work/loaded.pcap" $((framesPerSecond * seconds))
  "$build/lxhost" synth --pcap "$work/loaded.pcap" --no-plca --silence-ns 200 -o "$work/loaded.vcd"
  ls -l "$work/loaded.vcd"
  rm -rf "$work/out"
  mkdir -p "$work/out"
  /usr/bin/time -v "$build/lxhost" decode "$work/loaded.vcd" --channel T1S --no-progress --timings \
    --report "$work/out/report.csv" --report-format csv --pcap "$work/out" --pcapng "$work/out/loaded.pcapng" \
    2> "$work/time.txt" > /dev/null
  echo "$seconds s of loaded bus:"
  grep -E 'lxhost|Elapsed|Maximum resident' "$work/time.txt"
  if [ "$seconds" = "${lengths[0]}" ]; then
    mv "$work/loaded.vcd" "$work/first.vcd"
    cp "$work/loaded.pcap" "$work/first.pcap"
  fi
  rm -rf "$work/out" "$work/loaded.vcd"
done
mv "$work/first.vcd" "$work/loaded.vcd"
mv "$work/first.pcap" "$work/loaded.pcap"
mkdir -p "$work/out"

"$build/lxhost" synth --pcap "$work/loaded.pcap" --no-plca --silence-ns 200 -o "$work/loaded.sr"
ls -l "$work/loaded.sr"
mkdir -p "$work/out-sr"
/usr/bin/time -v "$build/lxhost" decode "$work/loaded.sr" --channel T1S --no-progress --timings \
  --report "$work/out-sr/report.csv" --report-format csv --pcap "$work/out-sr" \
  2> "$work/time-sr.txt" > /dev/null
grep -E 'lxhost|Elapsed|Maximum resident' "$work/time-sr.txt"

# What --pcapng costs: the same decode without any other output, five
# times with and five times without it; the medians of lxhost's "outputs"
# time (which --pcapng adds to) as a share of its decoding time.
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
timing() { sed -n "s/.* $1 \([0-9.]*\) s.*/\1/p"; }
for run in 1 2 3 4 5; do
  "$build/lxhost" decode "$work/loaded.vcd" --channel T1S --no-progress --timings --no-report 2>&1 |
    grep timings >> "$work/without.txt"
  "$build/lxhost" decode "$work/loaded.vcd" --channel T1S --no-progress --timings --no-report \
    --pcapng "$work/out/loaded.pcapng" 2>&1 | grep timings >> "$work/with.txt"
done
decoding=$(timing decoding < "$work/with.txt" | median)
with=$(timing outputs < "$work/with.txt" | median)
without=$(timing outputs < "$work/without.txt" | median)
ls -l "$work/out/loaded.pcapng"
awk -v d="$decoding" -v w="$with" -v wo="$without" 'BEGIN {
  printf "pcapng: outputs %.3f s with, %.3f s without, decoding %.3f s: %.1f %% of decode time\n",
         w, wo, d, 100 * (w - wo) / d }'
