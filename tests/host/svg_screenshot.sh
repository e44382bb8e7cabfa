#!/usr/bin/env bash
# Renders the waveform picture of the bundled example's first frame (and of
# its end, through --window) in headless Chromium, for a person to look at.
#
#   tests/host/svg_screenshot.sh [BUILD_DIR] [OUT_DIR]
#
# Writes OUT_DIR/first-frame.svg/.png and OUT_DIR/frame-end.svg/.png
# (default OUT_DIR: BUILD_DIR/screenshots). Chromium runs as root here,
# hence --no-sandbox.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=${2:-$build/screenshots}
mkdir -p "$out"

"$build/lxhost" decode examples/demo.vcd -c T1S --no-progress --svg "$out/first-frame.svg"
"$build/lxhost" decode examples/demo.vcd -c T1S --no-progress --svg "$out/frame-end.svg" --window 58us:72us

for name in first-frame frame-end; do
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --screenshot="$out/$name.png" --window-size=1600,270 "$out/$name.svg" 2>/dev/null
done
echo "screenshots in $out"
