#!/bin/bash
# exploredmap: a start and one chunk of a 32 x 16 image whose only strip is explored whole become a PGM of
# 512 white cells; a stream that is cut short is refused.
set -eu
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
word() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
{
    word 138; word 32; word 16; word 6
    word 137; word 2
    # The strip: 4 bytes of runs {0, 255, 255, 1}: no clear cell, then 512 explored ones.
    printf '\x04\x00\x00\xff\xff\x01\x00\x00'
    for _ in $(seq 62); do word 0; done
} > "$dir/stream"
"$tool" "$dir/stream" "$dir/out.pgm" | grep -q "32 x 16 cells"
[ "$(head -c 13 "$dir/out.pgm")" = "$(printf 'P5\n32 16\n255\n')" ]
[ "$(tail -c 512 "$dir/out.pgm" | tr -d '\377' | wc -c)" = 0 ]
head -c 100 "$dir/stream" > "$dir/cut"
! "$tool" "$dir/cut" "$dir/cut.pgm" 2> /dev/null
echo ok
