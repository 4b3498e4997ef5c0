#!/bin/bash
# A line of text drawn by grdemo as a text model of the built-in font on the software device (hidden mode,
# no display needed), compared byte for byte with tests/tools/golden/grdemo_text.bmp.
# TN_UPDATE_GOLDENS=1 writes the golden instead.
set -euo pipefail
tool="$1"
golden="$2/golden/grdemo_text.bmp"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
unset TN_D3D9_PROFILE

out="$(env -u DISPLAY "$tool" --text "Hello, 1,234" --out "$dir/text.bmp" --size 320x96 --clear 0xff203040)"
grep -qx "text drawn into $dir/text.bmp" <<< "$out"
# XRGB 8888 with bit fields: the headers, then 320 x 96 pixels.
offset="$(od -A n -t u4 -j 10 -N 4 "$dir/text.bmp" | tr -d ' ')"
test "$(stat -c %s "$dir/text.bmp")" -eq $((offset + 320 * 96 * 4))

# --text needs --out.
if "$tool" --text "x" 2> /dev/null; then exit 1; fi

if [ "${TN_UPDATE_GOLDENS:-}" = 1 ]; then
    mkdir -p "$(dirname "$golden")"
    cp "$dir/text.bmp" "$golden"
    echo "wrote $golden"
    exit 0
fi
cmp "$dir/text.bmp" "$golden"
echo "grdemo text passed"
