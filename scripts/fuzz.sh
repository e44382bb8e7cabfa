#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the address and UB sanitizers
# (in build-fuzz/) and runs each for a bounded time on a copy of its seed
# corpus, so that the committed corpus stays as it is. Every input that
# crashes a target is copied into that target's corpus as a regression case
# (regression-<hash>), and the script fails.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]      default 60, or LX_FUZZ_SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-${LX_FUZZ_SECONDS:-60}}
jobs=$(nproc)
build=build-fuzz

# Capture readers run with a memory limit and a time limit per input of
# their own, so that a blow-up or a hang on one input is a finding.
reader_limits="-rss_limit_mb=2048 -timeout=10"

# target:corpus folder under tests/fuzz:extra libFuzzer flags (later flags
# win over the defaults below)
targets=(
  "vcd_reader_fuzz:vcd_corpus:-dict=$root/tests/fuzz/vcd.dict $reader_limits"
  "sigrok_session_fuzz:sigrok_session_corpus:$reader_limits"
  "sigrok_input_fuzz:sigrok_input_corpus:$reader_limits"
  "line_decoder_fuzz:line_decoder_corpus:"
  "someip_dissector_fuzz:someip_dissector_corpus:"
  "report_buffer_fuzz:report_buffer_corpus:"
  "data_conv_fuzz:data_conv_corpus:"
  "analog_input_fuzz:analog_input_corpus:$reader_limits"
)

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLX_FUZZ=ON -DLX_SANITIZE=ON -DLX_BUILD_BENCH=OFF > "$build/configure.log" ||
  { cat "$build/configure.log"; exit 1; }
names=()
for entry in "${targets[@]}"; do names+=("${entry%%:*}"); done
cmake --build "$build" -j "$jobs" --target "${names[@]}"

# The runs work in a scratch folder: spill files (Temp/), mappings and
# crash files of the targets stay out of the source tree.
work=$(mktemp -d "${TMPDIR:-/tmp}/lx_fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

failed=()
for entry in "${targets[@]}"; do
  IFS=: read -r name corpus flags <<< "$entry"
  committed="$root/tests/fuzz/$corpus"
  mkdir -p "$committed"
  run="$work/$name"
  mkdir -p "$run/corpus" "$run/artifacts"
  cp -R "$committed/." "$run/corpus/"
  echo "== $name: $seconds s on $(ls "$run/corpus" | wc -l) seeds"
  status=0
  (cd "$run" && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
     QT_QPA_PLATFORM=offscreen "$root/$build/tests/fuzz/$name" \
     -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 $flags -print_final_stats=1 \
     -artifact_prefix="$run/artifacts/" corpus > "$run/log" 2>&1) || status=$?
  tail -n 12 "$run/log" | grep -E "stat::number_of_executed_units|stat::new_units_added|SUMMARY|ERROR" || true
  found=$(find "$run/artifacts" -type f | wc -l)
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    for artifact in "$run/artifacts"/*; do
      [ -f "$artifact" ] || continue
      hash=$(sha1sum "$artifact" | cut -c1-16)
      cp "$artifact" "$committed/regression-$hash"
      echo "   $(basename "$artifact") -> tests/fuzz/$corpus/regression-$hash"
    done
    grep -m 20 -E "ERROR|SUMMARY|#[0-9]+ 0x" "$run/log" || tail -n 40 "$run/log"
    failed+=("$name")
  fi
done

if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzzing found crashes in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing found nothing in ${#targets[@]} targets ($seconds s each)"
