#!/usr/bin/env bash
# End-to-end benchmark of long captures: a fully loaded 10BASE-T1S bus at
# 100 MS/s, synthesized once per length and format, then decoded by each
# lxhost given, with the report (CSV), PCAP and pcapng written. Prints one
# table row per length, format and build: the file's size, how long the
# synthesizer took, lxhost's wall time split (reading, decoding, plug-in
# report, outputs; --timings) and its peak resident memory (/usr/bin/time).
# Each capture is deleted once every build has decoded it.
#
#   bench/e2e/long_captures.sh [-n] [-b BUILD_DIR]... [SECONDS ...]   (default: build, 1 5 20 60)
#
# -n: without the report (--no-report), the item listing and the labels
# file written instead, to show what the other outputs cost.
#
# Every length is a sigrok session (.sr, about 6.5 MB per second); lengths
# of up to VCD_MAX seconds (default 5) are a VCD too (260 MB per second).
# Captures go to a fresh directory under TMPDIR. A decode that fails shows
# its status in its row, and the script then exits 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
builds=()
noReport=false
while getopts "b:n" option; do
  case $option in
    b) builds+=("$(cd "$OPTARG" && pwd)") ;;
    n) noReport=true ;;
    *) echo "usage: $0 [-n] [-b BUILD_DIR]... [SECONDS ...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ ${#builds[@]} -gt 0 ] || builds=("$root/build")
lengths=(1 5 20 60)
[ $# -eq 0 ] || lengths=("$@")
vcdMax=${VCD_MAX:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

framesPerSecond=820
rows=()
failures=0
timing() { sed -n "s/.* $1 \([0-9.]*\) s.*/\1/p" "$2"; }

# decode BUILD CAPTURE: one row of the table.
decode() {
  local build=$1 capture=$2 out="$work/out"
  rm -rf "$out"
  mkdir -p "$out"
  local status=0 outputs=(--report "$out/report.csv" --report-format csv)
  $noReport && outputs=(--no-report --items "$out/items.txt" --labels "$out/labels.csv")
  /usr/bin/time -v "$build/lxhost" decode "$capture" --channel T1S --no-progress --timings "${outputs[@]}" \
    --pcap "$out" --pcapng "$out/loaded.pcapng" 2> "$work/time.txt" > /dev/null || status=$?
  local rss
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): \([0-9]*\)/\1/p' "$work/time.txt")
  printf '%s\n' "$(grep -E '^lxhost: (timings|lost|warning)' "$work/time.txt")" >&2
  rows+=("$(printf '%-28s %4s %-4s %8.1f %7s %8s %9s %8s %8s %8s %9.1f %s' \
    "$(basename "$(dirname "$build")")/$(basename "$build")" "$3" "$4" "$5" "$6" \
    "$(timing reading "$work/time.txt")" "$(timing decoding "$work/time.txt")" \
    "$(timing 'plug-in report' "$work/time.txt")" "$(timing outputs "$work/time.txt")" \
    "$(timing total "$work/time.txt")" "$(echo "$rss" | awk '{print $1 / 1024}')" \
    "$([ "$status" = 0 ] || echo "exit $status")")")
  [ "$status" = 0 ] || failures=$((failures + 1))
  rm -rf "$out"
}

for seconds in "${lengths[@]}"; do
  python3 "$root/bench/e2e/make_loaded_bus.py" "$work/loaded.pcap" $((framesPerSecond * seconds))
  formats=(sr)
  [ "$seconds" -le "$vcdMax" ] && formats=(vcd sr)
  for format in "${formats[@]}"; do
    capture="$work/loaded.$format"
    start=$(date +%s.%N)
    "${builds[0]}/lxhost" synth --pcap "$work/loaded.pcap" --no-plca --silence-ns 200 -o "$capture" >&2
    synth=$(echo "$start $(date +%s.%N)" | awk '{printf "%.1f", $2 - $1}')
    size=$(stat -c %s "$capture" | awk '{print $1 / 1e6}')
    for build in "${builds[@]}"; do decode "$build" "$capture" "$seconds" "$format" "$size" "$synth"; done
    rm -f "$capture"
  done
done

printf '%-28s %4s %-4s %8s %7s %8s %9s %8s %8s %8s %9s\n' build s fmt "file MB" "synth s" "read s" \
  "decode s" "report s" "output s" "total s" "peak MB"
printf '%s\n' "${rows[@]}"
if [ "$failures" -gt 0 ]; then
  echo "long_captures: $failures decode(s) failed" >&2
  exit 1
fi
