#!/usr/bin/env bash
# Prints the markdown table of SNR x node amplitudes x outcome: the demo bus
# at 1 GS/s, synthesized as a digital capture and as a scope CSV with noise
# (SNR of the weakest node) and per-node amplitudes, both decoded; the
# outcome says whether the analog capture gave the same items, report rows
# and PCAP packets (times aside) as the digital one. With a PLCA scenario,
# its bus instead of the demo's (the amplitudes go to node IDs 0, 1, 2, 3
# and beyond as --amplitudes gives them, where the scenario's nodes give
# none of their own).
#
#   bench/e2e/analog_snr_table.sh [BUILD_DIR [SCENARIO.json]]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
lxhost="$build/lxhost"
bus=(--demo)
if [ -n "${2:-}" ]; then bus=(--plca "$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"); fi

decode() {  # capture, output folder
  mkdir -p "$2"
  "$lxhost" decode "$1" --no-progress --items "$2/items.tsv" --report-format csv --report "$2/report.csv" \
    --pcap "$2" 2> "$2/err.txt" > /dev/null || return 1
  cut -f3- "$2/items.tsv" > "$2/items.cut"
  cut -d, -f3- "$2/report.csv" > "$2/report.cut"
  # PCAP records without their time stamps: skip the 24-byte file header,
  # then per record 8 bytes of time, 8 of lengths, the packet.
  /usr/bin/python3 - "$2" > "$2/packets.txt" <<'PY'
import glob, struct, sys
data = open(glob.glob(sys.argv[1] + "/*.pcap")[0], "rb").read()
at = 24
while at + 16 <= len(data):
    n = struct.unpack_from("<I", data, at + 8)[0]
    print(data[at + 16:at + 16 + n].hex())
    at += 16 + n
PY
}

"$lxhost" synth "${bus[@]}" --rate 1G -o "$work/digital.vcd" 2> /dev/null
decode "$work/digital.vcd" "$work/digital"

echo "| SNR of the weakest node | node amplitudes (V) | ratio | outcome |"
echo "|---|---|---|---|"
for snr in 30 20 17 15 13 11 9; do
  for amplitudes in "0.5,0.5,0.5,0.5:1:1" "0.6,0.3,0.45,0.6:2:1" "0.6,0.2,0.4,0.6:3:1" "1,0.2,0.6,1:5:1"; do
    list=${amplitudes%%:*}
    ratio=${amplitudes#*:}
    out="$work/a_${snr}_${ratio/:/_}"
    "$lxhost" synth "${bus[@]}" --rate 1G --analog csv -o "$out.csv" --snr-db "$snr" --amplitudes "$list" 2> /dev/null
    if ! decode "$out.csv" "$out"; then
      outcome="error: $(tail -1 "$out/err.txt")"
    else
      differs=()
      cmp -s "$out/items.cut" "$work/digital/items.cut" || differs+=("items")
      cmp -s "$out/report.cut" "$work/digital/report.cut" || differs+=("report")
      cmp -s "$out/packets.txt" "$work/digital/packets.txt" || differs+=("PCAP")
      if [ ${#differs[@]} -eq 0 ]; then
        outcome="same items, report and PCAP"
      else
        outcome="differs: ${differs[*]} ($(tail -1 "$out/err.txt" | sed 's/^lxhost: //; s/;.*//'))"
      fi
    fi
    echo "| $snr dB | $list | $ratio | $outcome |"
  done
done
