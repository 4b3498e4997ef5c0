#!/bin/bash
# The adapter lister end to end: the built-in profiles through the adapter-information and display-mode
# commands, a profile file, a faulty one (named by its line, the software device instead) and bad arguments.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
unset TN_D3D9_PROFILE

out="$("$tool" --adapters)"
grep -qx "Adapter 0: Tarnhollow software device" <<< "$out"
grep -qx "  capability bits 0x02c1c1ff" <<< "$out"
grep -qx "  video memory 268435456 bytes (256 MB)" <<< "$out"
grep -qx "  mode 0: 640 x 480, 24 bits, 60 Hz" <<< "$out"
grep -qx "  14 display modes" <<< "$out"
grep -qx "1 adapters" <<< "$out"

"$tool" --adapters --profile nohwrast | grep -x "0 adapters" > /dev/null
"$tool" --adapters --profile intel | grep -x "  video memory 67108864 bytes (64 MB)" > /dev/null
TN_D3D9_PROFILE=trident "$tool" --adapters | grep -x "Adapter 0: trident adapter 0x9880" > /dev/null

cat > "$dir/two.ini" <<'PROFILE'
[adapter]
description = First
modes = 800x600x32@60
[adapter]
description = Second
modes = 1024x768x16@60 640x480x32@85
PROFILE
out="$("$tool" --adapters --profile "$dir/two.ini")"
grep -qx "Adapter 1: Second" <<< "$out"
grep -qx "  mode 0: 640 x 480, 24 bits, 85 Hz" <<< "$out"
grep -qx "2 adapters" <<< "$out"

printf 'vendor_id = 0x10DE\nvideo_memory = lots\n' > "$dir/bad.ini"
if "$tool" --adapters --profile "$dir/bad.ini" > "$dir/out.txt" 2> "$dir/err.txt"; then
    echo "a faulty profile was accepted" >&2
    exit 1
fi
grep -q "bad.ini:2: bad value \"lots\" for video_memory; the built-in profile soft is used instead" "$dir/err.txt"
grep -qx "Adapter 0: Tarnhollow software device" "$dir/out.txt"

# Vertex formats: both layouts, the path and a vertex moved by its group's transform.
out="$("$tool" --fvf 0x0337:0x0341)"
grep -qx "Source 0x0337, 68 bytes: position at 0, group at 12, normal at 16, tangent at 28, bitangent at 40, texcoord0 at 52, texcoord1 at 60" <<< "$out"
grep -qx "Destination 0x0341, 40 bytes: position at 0, tangent frame at 12, texcoord0 at 24, texcoord1 at 32" <<< "$out"
grep -qx "Path: fast path 37, by group transforms" <<< "$out"
grep -qx "Converted: position (11, 2, 3); tangent frame 0x008080ff 0x00ff8080 0x0080ff80; texcoord0 (0.25, 0.5); texcoord1 (1.25, 1.5)" <<< "$out"
"$tool" --fvf 0x0109:0x0105 | grep -x "Path: generic" > /dev/null
"$tool" --fvf 0x0105:0x0105 | grep -x "Path: copy" > /dev/null

# Culling: a level camera looking north sees a widening wedge of cells, the eye's cell at its tip.
out="$("$tool" --cull --camera 0,0,10,0,1,10 --step 20)"
grep -qx "Cells x -4 to 3, rows y 0 to 4" <<< "$out"
grep -q "^    0 .*E" <<< "$out"
grep -qx "    4 ########  -4..4" <<< "$out"

# Planning: two modulated layers share a pass on two stages and take a pass each on one.
out="$("$tool" --plan 13,13 --stages 2)"
grep -qx "Pass 0 planned: 3 definitions, the last pass" <<< "$out"
grep -qx "  definition 1: arguments 0x1, colour 13, alpha 16, flags 0x0, layer 1, source 0, transform -1" <<< "$out"
grep -qx "    stage 1: D3DTSS_COLOROP 4 D3DTSS_ALPHAOP 3" <<< "$out"
grep -qx "    render states: D3DRS_SRCBLEND 9 D3DRS_ALPHABLENDENABLE 1 D3DRS_STENCILPASS 3" <<< "$out"
grep -qx "1 passes" <<< "$out"
out="$("$tool" --plan 13,13 --stages 1)"
grep -qx "Pass 1 planned: 2 definitions, the last pass" <<< "$out"
grep -qx "2 passes" <<< "$out"
# A blend with its alpha test; layers below the top load layer are dropped.
out="$("$tool" --plan 3,0,7)"
grep -qx "Layers 0,7 on 6 texture stages, shader flags 0x00000004" <<< "$out"

# Generated vertex shaders: the listing of one directional light and its constants.
out="$("$tool" --vs 0x101 --fvf 0x12)"
grep -qx "def c14, 0, 1, 0, 0" <<< "$out"
grep -qx "mad r0, r2.x, c9, r0" <<< "$out"
grep -qx "  c0-c3     grWorldViewProj (kind 5)" <<< "$out"
grep -qx "  c11-c13   grWorldView (kind 4)" <<< "$out"
grep -qx "64 tokens; the constants fit; vs_1_1 takes it" <<< "$out"
out="$("$tool" --vs 0x13F --fvf 0x116 --texgen 0x10000,0x10000,0x10000,0x10000,0x10000,0x10000,0x10000 --groups 20)"
grep -q "the constants do not fit" <<< "$out"

for args in "--vs 0xC0 --fvf 2" "--vs 0x2000 --fvf 2" "--vs 1" "--vs 1 --fvf 2 --texgen 0,0,0,0,0,0,0,0" \
            "--vs 1 --fvf 2 --texgen 1,,2" "--texgen 1" "--vs 1 --fvf 2 --cull" \
            "--plan 16" "--plan 1,,2" "--plan x" "--plan 13 --stages 0" "--plan 13 --stages 7" "--plan 13 --cull" \
            "" "--profile soft" "--adapters --profile" "--modes" "--fvf 0x0105" "--fvf x:y" "--cull --step 0" \
            "--cull --camera 1,2" "--fvf 0x0101:0x0105 --cull"; do
    if "$tool" $args > /dev/null 2>&1; then
        echo "accepted: $args" >&2
        exit 1
    fi
done
echo ok
