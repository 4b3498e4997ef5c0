#!/bin/bash
# The effects scene end to end: 120 frames of particle clouds and lightning on the software device (headless
# windows, so the same pixels wherever it runs), stepped 1/60 s a frame from the effects' fixed seed, saved
# as a 256 x 192 BMP. Two runs give the same bytes, and they match the golden picture beside this script.
# TN_UPDATE_GOLDENS=1 writes the golden anew instead.
set -euo pipefail
tool="$1"
golden="$(cd "$(dirname "$0")" && pwd)/golden/grdemo_fx.bmp"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
unset TN_D3D9_PROFILE

for run in first second; do
    out="$(env -u DISPLAY "$tool" --mode windowed --size 256x192 --scene fx --frames 120 --out "$dir/$run.bmp")"
    grep -qx "120 frames, 120 presents" <<< "$out"
done
cmp "$dir/first.bmp" "$dir/second.bmp"
if [ "${TN_UPDATE_GOLDENS:-}" = 1 ]; then
    cp "$dir/first.bmp" "$golden"
    echo "wrote $golden"
    exit 0
fi
cmp "$dir/first.bmp" "$golden"

# An unknown scene is refused.
if "$tool" --scene nothing 2> /dev/null; then exit 1; fi
echo "grdemo fx passed"
