#!/bin/bash
# maprun's follow camera by hand: the hills world, a scripted walker and the game camera's rig behind it; the
# eye stays above the terrain every frame and keeps near the walker.
set -u
MAPGEN=$1
MAPRUN=$2
WORLDS=$3
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$DIR"

"$MAPGEN" "$WORLDS/hills.txt" hills.map >gen.out || fail "mapgen: $(cat gen.out)"
"$MAPRUN" --map hills.map --camera follow --frames 240 --null >run.out 2>run.err || fail "maprun: $(cat run.err)"
lines=$(grep -c ' eye height ' run.out)
[ "$lines" = 240 ] || fail "$lines frames with an eye height: $(head -5 run.out)"
# Every frame: the eye over the ground by more than the rig's clear sphere (50 units) and within the follow
# camera's farthest distance (900) of the walker; the walker moves.
awk '/ eye height / {
        wx = $4; wy = $5; ex = $8; ey = $9; h = $NF
        if (h <= 50) { print "frame " $2 " eye height " h; bad = 1 }
        d = sqrt((ex - wx) ^ 2 + (ey - wy) ^ 2)
        if (d > 900) { print "frame " $2 " eye " d " from the walker"; bad = 1 }
        if (NR > 1 && wx == px && wy == py) { print "frame " $2 " walker stood"; bad = 1 }
        px = wx; py = wy
     }
     END { exit bad }' run.out || fail "the follow camera left its walker or the air"
# The usage names the follow camera; a word other than follow after --camera is no camera.
"$MAPRUN" --map hills.map --camera behind --null >bad.out 2>&1 && fail "--camera behind accepted"
grep -q 'camera follow' bad.out || fail "usage: $(cat bad.out)"
echo ok
