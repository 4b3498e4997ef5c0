#!/bin/bash
# The frame demo's input scene end to end, headless: a live run whose scripted user drags the item from
# one slot to the other, types three characters into the field, opens the menu and closes it with Escape,
# moves the window by its title, widens it by its right edge and moves the gamepad focus, all through the
# window and pad stand-ins; it is recorded, replayed twice into a "Capture" folder with byte-equal
# captures, and the last capture is probed. A record file with bad input records spliced in replays to the
# same picture with one log line per bad record.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"
run=(env -u DISPLAY "$tool")
frames=40

out="$("${run[@]}" --input-scene --frames $frames --record r.evt)"
grep -qx "UI size: 888.9 x 666.7" <<< "$out"
grep -qx "frames drawn: $frames" <<< "$out"

for pass in 1 2; do
    mkdir Capture
    out="$("${run[@]}" --playback r.evt --input-scene)"
    grep -qx "captures: $frames" <<< "$out"
    mv Capture "capture$pass"
done
for file in capture1/*.bmp; do cmp "$file" "capture2/${file#capture1/}"; done

# RGB 888, 640 x 480, rows bottom-up: the pixel at UI (x, y) of the 888.9 x 666.7 UI screen, as "r g b".
pixel() {
    local file="$1" x=$(($2 * 6400 / 8889)) y=$(($3 * 4800 / 6667))
    local offset="$(od -A n -t u4 -j 10 -N 4 "$file" | tr -d ' ')"
    read -r b g r <<< "$(od -A n -t u1 -j $((offset + y * 1920 + x * 3)) -N 3 "$file")"
    echo "$r $g $b"
}
near() { # near "r g b" R G B: every channel within 4 (solid colours are stored in 16 bits)
    local r g b
    read -r r g b <<< "$1"
    for pair in "$r $2" "$g $3" "$b $4"; do
        read -r got want <<< "$pair"
        test $((got - want)) -le 4 -a $((want - got)) -le 4 || { echo "pixel $1, expected $2 $3 $4" >&2; return 1; }
    done
}
probe() { # the last capture of a folder against the scene's end state
    local last="$1/000000$((frames - 1)).bmp"
    near "$(pixel $last 320 460)" 240 160 32  # the item, dropped into slot B
    near "$(pixel $last 120 460)" 80 88 96    # slot A, empty
    near "$(pixel $last 99 325)" 224 224 224  # the third bar of three typed characters
    near "$(pixel $last 113 325)" 40 48 56    # no fourth
    near "$(pixel $last 490 230)" 32 48 64    # the menu, closed by Escape
    near "$(pixel $last 800 400)" 64 160 112  # the window, moved by 60 and -40 and widened by 80
    near "$(pixel $last 800 490)" 32 96 64    # its title band across the new width
    near "$(pixel $last 480 520)" 32 48 64    # where it was
    near "$(pixel $last 320 120)" 255 224 64  # the right pad frame under the gamepad focus
}
probe capture1

# Bad input records spliced in after the fifth update: each is dropped with one log line, and the replay
# ends as the good one did.
python3 - r.evt bad.evt <<'EOF'
import struct, sys
SIZES = [4, 4, 4, 12, -1, 4, 0, 16, 0, 0, 4, 4, 28, 8, 8, -1, 0, -1, 12, 12, -1, 0, 12, -1, 4, 12, 12, 0, 24, 24,
         0, 24, 24, 24, 8, -1, 0, 8, 0, 8, 4, 8]
def record(event, payload):
    head = bytes([event | 0x80])
    if SIZES[event] < 0: head += struct.pack('<H', len(payload))
    return head + payload
bad = b''.join([
    record(23, struct.pack('<9I', 0, 0, 0, 0, 0, 0, 40, 2, 42) + b'\0' * 8),   # names 42 bytes, holds 8
    record(23, b'\0' * 20),                                                   # shorter than its head
    record(15, struct.pack('<8I', 0, 0, 0, 0, 0, 0, 0, 64)),                  # names 64 bytes, holds none
    record(20, struct.pack('<4I', 0, 1, 0, 6) + b'\0' * 2),                   # names 6 bytes, holds 2
    record(25, struct.pack('<3I', 200, 0, 0)),                                # key 200
    record(13, struct.pack('<2I', 0, 17)),                                    # pad button 17
    record(29, struct.pack('<2I2f2I', 7, 0, 0.5, 0.5, 128, 0)),              # mouse button 7
])
data = open(sys.argv[1], 'rb').read()
at, updates = 8, 0
while updates < 5:
    event = data[at] & 0x7f
    size = SIZES[event]
    at += 1
    if size < 0:
        size = struct.unpack_from('<H', data, at)[0]
        at += 2
    at += size
    updates += event == 2
open(sys.argv[2], 'wb').write(data[:at] + bad + data[at:])
EOF
mkdir Capture
out="$("${run[@]}" --playback bad.evt --input-scene 2> err.txt)"
grep -qx "captures: $frames" <<< "$out"
test "$(grep -c "Input event 23 dropped" err.txt)" = 2
grep -q "Input event 15 dropped: short text" err.txt
grep -q "Input event 20 dropped: short text" err.txt
grep -q "Input event 25 dropped: key" err.txt
grep -q "Input event 13 dropped: button" err.txt
grep -q "Input event 29 dropped: button" err.txt
probe Capture
