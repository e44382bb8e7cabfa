#!/usr/bin/env bash
# Runs one golden end-to-end case of lxhost and compares what it wrote with
# the committed golden files (diff -u). With --regenerate it rewrites them.
#
#   run_golden.sh LXHOST CASES_FILE CASE [--regenerate]
#
# A line of the cases file: name | capture | flags | outputs
#   capture  a file under examples/ or tests/e2e/captures/, or
#            "synth:ARGS" for a capture that `lxhost synth ARGS` makes
#   flags    arguments of `lxhost decode`; {out} stands for the case's
#            output directory
#   outputs  files in {out} to compare, space-separated; "stdout" is what
#            lxhost printed; "pcap.hex" is a hex dump of the one PCAP file
#            that the run wrote into {out} (its name carries the date)
set -euo pipefail

lxhost=$1 cases=$2 name=$3 mode=${4:-}
root=$(cd "$(dirname "$cases")/../.." && pwd)
golden="$root/tests/e2e/golden/$name"

line=$(grep -E "^$name[[:space:]]*\|" "$cases" || true)
[ -n "$line" ] || { echo "no case named $name in $cases" >&2; exit 2; }
IFS='|' read -r _ capture flags outputs <<<"$line"
trim() { sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' <<<"$1"; }
capture=$(trim "$capture") flags=$(trim "$flags") outputs=$(trim "$outputs")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$work/out"
mkdir -p "$out"

case "$capture" in
  synth:*)
    read -r -a synthArgs <<<"${capture#synth:}"
    "$lxhost" synth "${synthArgs[@]}" -o "$work/capture.vcd" >/dev/null
    capturePath="$work/capture.vcd" ;;
  *) capturePath="$root/$capture" ;;
esac

read -r -a decodeArgs <<<"${flags//\{out\}/$out}"
(cd "$work" && "$lxhost" decode "$capturePath" "${decodeArgs[@]}" >"$out/stdout" 2>"$work/stderr") || {
  echo "lxhost decode failed:" >&2; cat "$work/stderr" >&2; exit 1; }

pcaps=("$out"/*.pcap)
if [ -f "${pcaps[0]}" ]; then od -An -tx1 -v "${pcaps[0]}" >"$out/pcap.hex"; fi

if [ "$mode" = "--regenerate" ]; then
  rm -rf "$golden"; mkdir -p "$golden"
  for f in $outputs; do cp "$out/$f" "$golden/$f"; done
  echo "regenerated $golden"
  exit 0
fi

status=0
for f in $outputs; do
  if [ ! -f "$golden/$f" ]; then echo "missing golden file $golden/$f" >&2; status=1; continue; fi
  diff -u "$golden/$f" "$out/$f" || status=1
done
exit $status
