#!/usr/bin/env bash
# Screenshots of the settings dialog under Xvfb, in English and in
# Simplified Chinese (and Traditional Chinese), showing the defaults.
#
#   tests/dialog/screenshots.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR defaults to build/, OUT_DIR to BUILD_DIR/screenshots. Needs
# xvfb-run (Debian xvfb) and fonts-noto-cjk for the Chinese captions.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build}
out=${2:-$build/screenshots}
mkdir -p "$out"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for locale in en_US zh_CN zh_TW; do
  # A settings file that does not exist: the dialog opens on the defaults,
  # and the screenshot closes it without saving.
  xvfb-run -a "$build/lxhost" configure --lang "$locale" --channels 16 \
    --settings "$scratch/settings.ini" --screenshot "$out/dialog_$locale.png" >/dev/null
  echo "$out/dialog_$locale.png"
done
