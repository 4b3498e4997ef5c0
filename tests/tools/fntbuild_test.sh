#!/bin/bash
# The glyph range builder end to end: the built-in range regenerates to the committed source, range files
# decode glyph by glyph, a line renders through bands, pages and converters, and bad arguments are refused.
# Skips (exit 77) when the DejaVu fonts (fonts-dejavu-core) are not installed.
set -euo pipefail
tool="$1"
source_dir="$2"
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
if [ ! -f "$font" ]; then
    echo "skipped: $font is missing (fonts-dejavu-core is not installed)"
    exit 77
fi
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# The committed built-in range is what the tool makes. Its pixels depend on the font file and on FreeType
# (version and TrueType interpreter), which the source records on its input lines. With the same inputs the
# source must be the same byte for byte. With other inputs (another FreeType or font release) the bytes
# are not compared, only what does not depend on them: every line but the inputs, the glyph bytes and
# their total; the tool has already checked that each regenerated glyph decodes as encoded.
committed="$source_dir/engine/gr/fnt/fntbuiltin.cpp"
"$tool" range --builtin builtin.cpp > builtin.out
total="$(sed -n 's/^94 glyphs, \([0-9]*\) bytes$/\1/p' builtin.out)"
[ -n "$total" ]
grep -q "^    static_assert(sizeof(s_glyphs) == $total);$" builtin.cpp
inputs() { grep -e '^//   font: ' -e '^//   rasteriser: ' "$1"; }
[ "$(inputs builtin.cpp | wc -l)" = 2 ]
if [ "$(inputs builtin.cpp)" = "$(inputs "$committed")" ]; then
    cmp builtin.cpp "$committed"
else
    echo "note: the committed built-in range was made from other inputs, its glyph bytes are not compared"
    echo "committed:"
    inputs "$committed"
    echo "here:"
    inputs builtin.cpp
    stable() { grep -v -e '^//   font: ' -e '^//   rasteriser: ' -e '^    0x' -e '^    static_assert(sizeof(s_glyphs) == ' "$1"; }
    diff <(stable "$committed") <(stable builtin.cpp)
fi

# The compiled-in range prints as 94 glyphs of the cell.
"$tool" dump --builtin > dump.txt
builtin_bytes="$(sed -n 's/^    static_assert(sizeof(s_glyphs) == \([0-9]*\));$/\1/p' "$committed")"
head -1 dump.txt | grep -x "built-in range: first U+0021, $builtin_bytes bytes, cell 18 x 21" > /dev/null
tail -1 dump.txt | grep -x "94 glyphs" > /dev/null
[ "$(grep -c " top [0-9]* width [0-9]* height [0-9]* type [0-9]* bytes [0-9]*$" dump.txt)" = 94 ]
grep -q "^'A' top " dump.txt
grep -q "^'~' top " dump.txt

# A range file of Latin-1 letters with a blank (U+00A0) among them, read back.
"$tool" range --cell 12,14 --size 12 0xa0 0x100 latin.bin > latin.out
grep -qx "96 glyphs, $(stat -c %s latin.bin) bytes" latin.out
"$tool" dump --first 0xa0 latin.bin > latin.txt
tail -1 latin.txt | grep -x "96 glyphs" > /dev/null
grep -q "^U+00A0 top 0 width 1 height 1 type 0 bytes 3$" latin.txt
# A range cut in the middle of a glyph is refused where it breaks: here without the last byte of U+00A1.
a1_end="$(awk '/^U\+00A[01] top / { sum += $NF } END { print sum }' latin.txt)"
head -c "$((a1_end - 1))" latin.bin > cut.bin
if "$tool" dump --first 0xa0 cut.bin > /dev/null 2> cut.txt; then
    echo "a cut range dumped whole" >&2
    exit 1
fi
grep -q "does not decode" cut.txt

# A list of ranges in one process writes the same files as the range command one at a time, and stops at
# the first line that fails.
"$tool" range --cell 8,10 --size 10 0x41 0x5b upper.bin > /dev/null
printf -- '--cell\t12,14\t--size\t12\t0xa0\t0x100\tlatin2.bin\n\n--cell\t8,10\t--size\t10\t0x41\t0x5b\tupper2.bin\n' > list.txt
"$tool" ranges list.txt > ranges.out
cmp latin.bin latin2.bin
cmp upper.bin upper2.bin
[ "$(wc -l < ranges.out)" = 2 ]
printf -- '--size\t10\t0x41\t0x5b\tgood.bin\n0\t10\tbad.bin\n--size\t10\t0x41\t0x5b\tlate.bin\n' > bad.txt
if "$tool" ranges bad.txt > /dev/null 2> bad.err; then
    echo "a list with a bad line was accepted" >&2
    exit 1
fi
[ -f good.bin ] && [ ! -f late.bin ]
grep -q "bad.txt: line 2 failed" bad.err

# A line of text: a grey image of the line's pixels, with ink.
"$tool" render "Hello, Tarnhollow" hello.pgm | grep "^[0-9]* x 21 pixels, 1 pages$" > /dev/null
head -c 2 hello.pgm | grep P5 > /dev/null
[ "$(tail -n +4 hello.pgm | od -An -v -tu1 | tr -s ' ' '\n' | awk '$1 > 200' | wc -l)" -gt 100 ]
"$tool" render --effects 0x10 "Hello, Tarnhollow" shadow.pgm > /dev/null
if cmp -s hello.pgm shadow.pgm; then
    echo "the shadow changed nothing" >&2
    exit 1
fi
# A long line goes over several pieces and pages.
long="$(printf 'The quick brown fox jumps over the lazy dog. %.0s' $(seq 1 12))"
"$tool" render "$long" long.pgm | grep -Eq " x 21 pixels, [2-9] pages$"

for args in "range" "range 0x41" "range 0 10 x.bin" "range 10 5 x.bin" "range --builtin" "range --builtin --size 9 x.cpp" \
            "range --font /nonexistent 65 70 x.bin" "ranges" "ranges /nonexistent" "dump" "dump latin.bin" "render" "render --effects 0x100 x y" "frob"; do
    if "$tool" $args > /dev/null 2>&1; then
        echo "accepted: $args" >&2
        exit 1
    fi
done
echo ok
