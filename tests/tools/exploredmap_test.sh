#!/bin/bash
# exploredmap: a start and one chunk of a 32 x 16 image whose only strip is explored whole become a PGM of
# 512 white cells; a stream that is cut short is refused.
set -eu
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
{
    # {138, 32, 16, 6}, then {137, 2, the image, 62 more words}.
    printf '\x8a\0\0\0\x20\0\0\0\x10\0\0\0\x06\0\0\0\x89\0\0\0\x02\0\0\0'
    # The strip: 4 bytes of runs {0, 255, 255, 1}: no clear cell, then 512 explored ones.
    printf '\x04\x00\x00\xff\xff\x01\x00\x00'
    head -c 248 /dev/zero
} > "$dir/stream"
"$tool" "$dir/stream" "$dir/out.pgm" | grep -q "32 x 16 cells"
[ "$(head -c 13 "$dir/out.pgm")" = "$(printf 'P5\n32 16\n255\n')" ]
[ "$(tail -c 512 "$dir/out.pgm" | tr -d '\377' | wc -c)" = 0 ]
head -c 100 "$dir/stream" > "$dir/cut"
! "$tool" "$dir/cut" "$dir/cut.pgm" 2> /dev/null
echo ok
