#!/usr/bin/env bash
# End-to-end benchmark of the packet report: a fully loaded 10BASE-T1S bus
# at 100 MS/s, synthesized as a sigrok session, decoded by lxhost with each
# view of the report (text, csv, html, raw, and text, csv and html with
# --only errors). Prints, per capture length and view, the wall time and
# peak memory of BUILD and, when given, of REFERENCE (another build, such as
# main's), and whether the two reports are the same bytes; exits 1 after
# the table when any differ. Captures and reports are deleted as soon as
# they are measured.
#
#   bench/e2e/report_formats.sh BUILD_DIR [REFERENCE_BUILD_DIR|-] [SECONDS ...]   (default: 1 5)
#
# A second of the loaded bus is a 6.5 MB session; its text report is 25 MB
# and its HTML page 49 MB, 20 s are 0.5 and 1 GB.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
reference=${2:--}
[ "$reference" != "-" ] && reference=$(cd "$reference" && pwd)
shift $(($# < 2 ? $# : 2))
[ $# -eq 0 ] && set -- 1 5
lengths=("$@")
differing=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

framesPerSecond=820
views=(text csv html raw text:errors csv:errors html:errors)

# Decodes $1 with lxhost $2 into $3 as view $4; prints "wall s, peak MB".
measure() {
  local capture=$1 lxhost=$2 out=$3 view=$4
  local format=${view%%:*} only=()
  [ "$view" != "$format" ] && only=(--only errors)
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$lxhost" decode "$capture" --channel T1S --no-progress \
    --report "$out" --report-format "$format" "${only[@]}" > "$work/out.txt" 2> "$work/err.txt" ||
    { cat "$work/err.txt" >&2; return 1; }
  read -r wall kilobytes < "$work/time.txt"
  echo "$wall s, $((kilobytes / 1024)) MB"
}

printf '%-8s %-12s %-20s %-20s %s\n' length view build reference same
for seconds in "${lengths[@]}"; do
  python3 "$root/bench/e2e/make_loaded_bus.py" "$work/loaded.pcap" $((framesPerSecond * seconds))
  "$build/lxhost" synth --pcap "$work/loaded.pcap" --no-plca --silence-ns 200 -o "$work/loaded.sr" 2> /dev/null
  for view in "${views[@]}"; do
    after=$(measure "$work/loaded.sr" "$build/lxhost" "$work/after" "$view")
    before=- same=-
    if [ "$reference" != "-" ]; then
      before=$(measure "$work/loaded.sr" "$reference/lxhost" "$work/before" "$view")
      cmp -s "$work/before" "$work/after" && same=yes || { same=NO; differing=$((differing + 1)); }
    fi
    printf '%-8s %-12s %-20s %-20s %s\n' "$seconds s" "$view" "$after" "$before" "$same"
    rm -f "$work/before" "$work/after"
  done
  rm -f "$work/loaded.sr" "$work/loaded.pcap"
done
if [ "$differing" -gt 0 ]; then
  echo "$differing report(s) differ from the reference's" >&2
  exit 1
fi
