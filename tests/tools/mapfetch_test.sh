#!/bin/bash
# The world maps along the content road: mapgen writes them into a folder that tnpeer_file serves; tnfetch
# stores a world map as received (stream 0) and the map expander its bloated form (stream 1); mapinfo loads
# it from the archive. A corrupted stream 1 is bloated again from stream 0, once, and stays repaired.
set -u
PEER=$1
FETCH=$2
ARCTOOL=$3
MAPGEN=$4
MAPINFO=$5
WORLDS=$6
. "$(dirname "$0")/filepeer.sh"

mkdir "$DIR/kit"
"$MAPGEN" --kit "$WORLDS" "$DIR/kit" >"$DIR/mapgen.out" || fail "mapgen: $(cat "$DIR/mapgen.out")"
[ -s "$DIR/kit/500002" ] || fail "mapgen wrote no hills map: $(ls "$DIR/kit")"

start_file_peer --folder "$DIR/kit"

"$FETCH" --archive "$DIR/t.dat" --base 500002 --timeout 60 2>"$DIR/fetch.err" || fail "tnfetch: $(cat "$DIR/fetch.err")"
"$ARCTOOL" list "$DIR/t.dat" >"$DIR/list" || fail "arctool list failed"
grep -qE '^ids 500002-[0-9]+ stream 0 ' "$DIR/list" || fail "the downloaded map is not stored: $(cat "$DIR/list")"
grep -qE '^ids 500002-[0-9]+ stream 1 ' "$DIR/list" || fail "the map was not bloated: $(cat "$DIR/list")"

# Loaded from the archive: the world's rectangle, and its GUID (keyed by the map's archive path).
"$MAPINFO" --archive "$DIR/t.dat" 500002 >"$DIR/info" 2>"$DIR/info.err" || fail "mapinfo: $(cat "$DIR/info" "$DIR/info.err")"
grep -q '^rectangle -9216 -9216 9216 9216 (6 x 6 chunks)$' "$DIR/info" || fail "not the hills: $(cat "$DIR/info")"
grep -q '^guid 68696c6c-73000000-00000000-00000002$' "$DIR/info" || fail "wrong GUID: $(cat "$DIR/info")"
grep -q '^starts 0: 2 ' "$DIR/info" || fail "no start points: $(cat "$DIR/info")"
grep -q 're-bloat' "$DIR/info.err" && fail "a bloated map was bloated again: $(cat "$DIR/info.err")"

# A corrupted stream 1: bloated again from stream 0, once; the next load finds it repaired.
printf 'ffvk\003not a map' >"$DIR/junk"
"$ARCTOOL" put "$DIR/t.dat" 500002 "$DIR/junk" 1 >/dev/null || fail "arctool put failed"
"$MAPINFO" --archive "$DIR/t.dat" 500002 >"$DIR/info2" 2>"$DIR/info2.err" || fail "mapinfo after the damage: $(cat "$DIR/info2.err")"
[ "$(grep -c 'Attempting to re-bloat' "$DIR/info2.err")" = 1 ] || fail "not one re-bloat: $(cat "$DIR/info2.err")"
grep -q "missing chunk 'Header Bloated Data'" "$DIR/info2.err" || fail "the damage was not named: $(cat "$DIR/info2.err")"
cmp -s <(grep -v '^file\|^chunk' "$DIR/info") <(grep -v '^file\|^chunk' "$DIR/info2") || fail "the re-bloated map differs"
"$MAPINFO" --archive "$DIR/t.dat" 500002 >/dev/null 2>"$DIR/info3.err" || fail "mapinfo after the repair"
# The kit carries no tile textures yet: their solid substitutes are the only lines allowed.
grep -v 'failed to load.Solid texture substituted' "$DIR/info3.err" | grep -q . &&
    fail "the repaired map logged: $(cat "$DIR/info3.err")"
echo "tnfetch stored and bloated the hills; mapinfo loaded them, and again after a damage"
