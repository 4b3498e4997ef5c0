#!/bin/bash
# The device demo end to end: frames presented in the hidden mode at a capped rate, and a windowed frame
# cleared to a colour and captured into a BMP file, on a virtual display when Xvfb is there (else headless),
# and the lit-box scene saved by --out.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
unset TN_D3D9_PROFILE

out="$(env -u DISPLAY "$tool" --mode hidden --frames 12 --fps-cap 50)"
grep -qx "12 frames, 12 presents" <<< "$out"
grep -q "^limiter sleeps: [0-9]* ([0-9]* ms)$" <<< "$out"

run=(env -u DISPLAY "$tool")
if command -v xvfb-run > /dev/null; then run=(xvfb-run -a "$tool"); fi
out="$("${run[@]}" --mode windowed --frames 3 --clear 0xff2040ff --size 320x200 --capture "$dir/shot.bmp")"
grep -qx "3 frames, 3 presents" <<< "$out"
grep -qx "back buffer: 320 x 200" <<< "$out"
# XRGB 8888 with bit fields: the headers, then 320 x 200 pixels of blue, green, red, unused.
offset="$(od -A n -t u4 -j 10 -N 4 "$dir/shot.bmp" | tr -d ' ')"
test "$(stat -c %s "$dir/shot.bmp")" -eq $((offset + 320 * 200 * 4))
test "$(od -A n -t x1 -j "$offset" -N 4 "$dir/shot.bmp" | tr -d ' ')" = "ff402000"

# ---- The lit box: 256 x 256, the corner the black clear colour, the middle the box.
out="$(env -u DISPLAY "$tool" --frames 2 --scene lit-box --lights 3 --out "$dir/box.bmp")"
grep -qx "back buffer: 256 x 256" <<< "$out"
offset="$(od -A n -t u4 -j 10 -N 4 "$dir/box.bmp" | tr -d ' ')"
test "$(stat -c %s "$dir/box.bmp")" -eq $((offset + 256 * 256 * 4))
test "$(od -A n -t x1 -j "$offset" -N 3 "$dir/box.bmp" | tr -d ' ')" = "000000"
test "$(od -A n -t x1 -j $((offset + (127 * 256 + 128) * 4)) -N 3 "$dir/box.bmp" | tr -d ' ')" != "000000"
if "$tool" --scene lit-box --lights 4 2> /dev/null; then exit 1; fi
if "$tool" --scene teapot 2> /dev/null; then exit 1; fi

# Post-processing and debug modes. The software adapter offers render-target textures of any size, so every
# effect is available and bloom with a tint composes through the tint pass; debug mode 3 forces the clear
# to dark blue.
# The first post-processed frame makes the render targets and resets the device, which drops its present.
out="$(env -u DISPLAY "$tool" --mode hidden --frames 3 --postfx bloom,tint)"
grep -qx "3 frames, 2 presents" <<< "$out"
grep -qx "post-processing: effects available 0xf, active 0x9, compose pass 7" <<< "$out"
out="$(env -u DISPLAY "$tool" --mode hidden --frames 2 --debug-mode 5)"
grep -qx "debug mode 5" <<< "$out"
out="$(env -u DISPLAY "$tool" --mode hidden --frames 2 --debug-mode 3 --clear 0xffffffff --capture "$dir/debug.bmp")"
offset="$(od -A n -t u4 -j 10 -N 4 "$dir/debug.bmp" | tr -d ' ')"
test "$(od -A n -t x1 -j "$offset" -N 4 "$dir/debug.bmp" | tr -d ' ')" = "80000000"
if "$tool" --postfx sparkle 2> /dev/null; then exit 1; fi
if "$tool" --debug-mode 6 2> /dev/null; then exit 1; fi

# Bad arguments are refused.
if "$tool" --mode sideways 2> /dev/null; then exit 1; fi
if "$tool" --size 0x10 2> /dev/null; then exit 1; fi
echo "grdemo passed"
