#!/bin/bash
# The image tool: the pass table has one block per set of options, 23 rows of 23 columns each, and shows
# the conversions the blitters are known to make; DDS files are converted and described.
set -euo pipefail
tool="$1"
out="$("$tool" passes)"
[ "$(grep -c '^Options ' <<< "$out")" = 6 ]
# Each block: a header row of the 23 source numbers, then one row per destination format.
[ "$(grep -c '^ARGB 8888 ' <<< "$out")" = 6 ]
row() { grep -A 24 "^Options $1 " <<< "$out" | grep "^$2 " | sed "s/^$2 *//" | tr -s ' ' | sed 's/^ //'; }
# Without options ARGB 8888 is read directly from every packed format; R 32F is only ever copied.
[ "$(row 0 'ARGB 8888' | cut -d' ' -f1-15)" = "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1" ]
[ "$(row 0 'R 32F' | cut -d' ' -f1-8)" = ". . . . . . . 1" ]
# RGB 565 into ARGB 4444 goes through ARGB 8888; P 8 blends onto itself directly.
[ "$(row 0 'ARGB 4444' | cut -d' ' -f6)" = 2 ]
[ "$(row 1 'P 8' | cut -d' ' -f14)" = 1 ]
# DDS: an ARGB 8888 chain of 8 x 8 (4 levels) written by hand, re-encoded as DXT5 and shown.
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
le32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
{
    printf 'DDS '; le32 124; le32 $((0x2100F)); le32 8; le32 8; le32 32; le32 0; le32 4
    head -c 44 /dev/zero
    le32 32; le32 $((0x41)); le32 0; le32 32; le32 $((0xFF0000)); le32 $((0xFF00)); le32 $((0xFF)); le32 $((0xFF000000))
    le32 $((0x401008)); head -c 16 /dev/zero
    for ((i = 0; i < 4 * (64 + 16 + 4 + 1); ++i)); do printf -v octal '%03o' $(((i * 37 + 11) & 255)); printf "\\$octal"; done
} > "$dir/in.dds"
"$tool" convert "$dir/in.dds" "$dir/out.dds" --format DXT5
info="$("$tool" info "$dir/out.dds")"
grep -q "DXT5, 8 x 8, plain, 4 levels" <<< "$info"
grep -q "level 3: 1 x 1, 16 bytes" <<< "$info"
"$tool" info "$dir/in.dds" | grep "ARGB 8888, 8 x 8, plain, 4 levels" > /dev/null
if "$tool" convert "$dir/in.dds" "$dir/bad.dds" --format "R 32F" 2> /dev/null; then
    echo "converted into R 32F" >&2
    exit 1
fi
if "$tool" info "$dir/missing.dds" 2> /dev/null; then
    echo "accepted a missing file" >&2
    exit 1
fi
# Other file types: the DDS chain's level 0 as a BMP, that BMP as a screenshot JPEG (when the build has the
# encoder), and a one-level texture file expanded into the whole chain.
"$tool" convert "$dir/in.dds" "$dir/shot.bmp" --format "XRGB 8888"
"$tool" info "$dir/shot.bmp" | grep "XRGB 8888, 8 x 8, 1 levels" > /dev/null
if "$tool" convert "$dir/shot.bmp" "$dir/shot.jpg"; then
    [ "$(head -c 2 "$dir/shot.jpg" | od -An -tx1 | tr -d ' ')" = ffd8 ]
else
    echo "no JPEG encoder in this build"
fi
"$tool" convert "$dir/shot.bmp" "$dir/one.dds" --format DXT5
# Level 0 alone: the DDS file cut after its header and first level.
head -c $((128 + 64)) "$dir/one.dds" > "$dir/level0.dds"
"$tool" convert "$dir/level0.dds" "$dir/one.atex"
"$tool" info "$dir/one.atex" | grep "DXT5, 8 x 8, 1 levels" > /dev/null
"$tool" expand "$dir/one.atex" "$dir/full.atex" | grep "expanded in 9 steps" > /dev/null
"$tool" info "$dir/full.atex" | grep "DXT5, 8 x 8, 4 levels" > /dev/null
if "$tool" expand "$dir/shot.bmp" "$dir/none.atex" 2> /dev/null; then
    echo "expanded a BMP file into a texture" >&2
    exit 1
fi
# A texture on the software device's profile: the DXT5 chain is taken as it is; the BMP (8 x 8 XRGB 8888)
# too. Glyph cells in a sheet: a few fit whole, many overflow a small sheet.
"$tool" texture "$dir/out.dds" | grep "on soft: DXT5, 8 x 8, 4 levels, 85 bytes" > /dev/null
"$tool" texture "$dir/shot.bmp" --profile soft | grep "shot.bmp on soft: X8R8G8B8, 8 x 8, 4 levels" > /dev/null
"$tool" pack 256 40 | grep "^sheet 256 x 256: 40 of 40 cells" > /dev/null
packed="$("$tool" pack 64 200)"
grep -q "^sheet 64 x 64: " <<< "$packed"
! grep -q " 200 of 200 cells" <<< "$packed"
if "$tool" pack 100 10 2> /dev/null; then
    echo "accepted a sheet side that is no power of two" >&2
    exit 1
fi
if "$tool" frob 2> /dev/null; then
    echo "accepted: frob" >&2
    exit 1
fi
echo ok
