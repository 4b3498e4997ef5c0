#!/bin/bash
# The frame demo end to end, headless: a live run recorded, replayed twice into a "Capture" folder with
# byte-equal captures, pixels probed in the first and the last capture, and a record whose application
# event names more bytes than it holds replayed with a log line instead of the dialog.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"
run=(env -u DISPLAY "$tool")

out="$("${run[@]}" --frames 30 --size 320x240 --record r.evt)"
grep -qx "UI size: 792.0 x 594.0" <<< "$out"
grep -qx "frames drawn: 30" <<< "$out"
grep -q "^draw calls: [1-9]" <<< "$out"
test "$(od -A n -t x4 -N 4 r.evt | tr -d ' ')" = "65767472"

for pass in 1 2; do
    mkdir Capture
    out="$("${run[@]}" --playback r.evt)"
    grep -qx "frames drawn: 30" <<< "$out"
    grep -qx "captures: 30" <<< "$out"
    mv Capture "capture$pass"
done
test "$(ls capture1 | head -1)" = "00000000.bmp"
test "$(ls capture1 | tail -1)" = "00000029.bmp"
for file in capture1/*.bmp; do cmp "$file" "capture2/${file#capture1/}"; done

# RGB 888, 640 x 480, rows bottom-up: the pixel at UI (x, y) of the 792 x 594 UI screen, as "r g b".
pixel() {
    local file="$1" x=$(($2 * 640 / 792)) y=$(($3 * 480 / 594))
    local offset="$(od -A n -t u4 -j 10 -N 4 "$file" | tr -d ' ')"
    read -r b g r <<< "$(od -A n -t u1 -j $((offset + y * 1920 + x * 3)) -N 3 "$file")"
    echo "$r $g $b"
}
near() { # near "r g b" R G B TOLERANCE: every channel within the tolerance
    local r g b
    read -r r g b <<< "$1"
    for pair in "$r $2" "$g $3" "$b $4"; do
        read -r got want <<< "$pair"
        test $((got - want)) -le "$5" -a $((want - got)) -le "$5" || { echo "pixel $1, expected $2 $3 $4" >&2; return 1; }
    done
}
dimmed() { # the colour under the backdrop: each channel times 204 / 255, within 1
    local r g b
    read -r r g b <<< "$2"
    near "$1" $((r * 204 / 255)) $((g * 204 / 255)) $((b * 204 / 255)) 1
}
# The solid colours are one-colour textures stored in 16 bits: within 4 of the 8-bit colour.
first=capture1/00000000.bmp last=capture1/00000029.bmp
red="$(pixel $first 140 420)" green="$(pixel $first 380 420)" background="$(pixel $first 20 20)"
near "$red" 224 48 32 4
near "$green" 32 192 64 4
near "$background" 32 48 64 4
# At the end the modal dialog's backdrop (black at alpha 51) dims everything under it.
dimmed "$(pixel $last 140 420)" "$red"
dimmed "$(pixel $last 20 20)" "$background"
near "$(pixel $last 400 275)" 80 96 112 4 # the dialog's art, above the backdrop

# The application event's head names 255 bytes where the record holds 4: dropped with a log line.
offset="$(grep -obUaP '\x4f\x4d\x45\x44' r.evt | head -1 | cut -d: -f1)"
cp r.evt cut.evt
printf '\xff' | dd of=cut.evt bs=1 seek=$((offset + 8)) conv=notrunc status=none
out="$("${run[@]}" --playback cut.evt --size 320x240 2> err.txt)"
grep -qx "frames drawn: 30" <<< "$out"
grep -q "dropped an application event of 16 bytes that names 255 data bytes" err.txt
