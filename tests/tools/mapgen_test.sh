#!/bin/bash
# mapgen and mapinfo by hand: a world written as a Stripped map and loaded by the client's map code; the
# default map; a damaged map file refused; a world file with a fault refused with its line.
set -u
MAPGEN=$1
MAPINFO=$2
WORLDS=$3
DIR=$(mktemp -d)
trap 'rm -rf "$DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$DIR"

"$MAPGEN" "$WORLDS/bridge.txt" b.map >gen.out || fail "mapgen: $(cat gen.out)"
grep -q '^mapgen: bridge (500003): 4 x 4 chunks, 21 chunks written' gen.out || fail "mapgen said: $(cat gen.out)"
grep -q 'pending: none$' gen.out || fail "pending sections: $(cat gen.out)"
"$MAPINFO" b.map >info 2>info.err || fail "mapinfo b.map: $(cat info info.err)"
grep -q '^bloated from Stripped' info || fail "not bloated: $(cat info)"
grep -q '^loaded b.map$' info || fail "not loaded: $(cat info)"
grep -q '^rectangle -6144 -6144 6144 6144 (4 x 4 chunks)$' info || fail "rectangle: $(cat info)"
grep -q '^guid 62726964-67650000-00000000-00000003$' info || fail "GUID keyed by the name: $(cat info)"
grep -q '^starts 0: 2 (-3000, 0, 0.0000, 1) (3000, 0, 3.1416, 1)$' info || fail "starts: $(cat info)"
grep -q '^light (0, 0, -700) near 150 far 2000 colour 255 230 190 intensity 7.5$' info || fail "light: $(cat info)"
grep -q '^component Terrain built' info || fail "components: $(cat info)"
grep -q '^component Water built' info || fail "water: $(cat info)"
grep -q '^component Shore built' info || fail "shore: $(cat info)"
grep -q '^component CubeMap built' info || fail "cube maps: $(cat info)"
grep -q '^cube maps 1$' info || fail "the river's cube map: $(cat info)"
grep -q '^cube map (0, 0, -200) flags ' info || fail "the river's cube map: $(cat info)"
grep -q '^occluders 1$' info || fail "the bridge's occluder: $(cat info)"
grep -q '^component Props not read' info || fail "props from a file: $(cat info)"

# The path: mapgen --check auto writes the value the client's build gives, so the map loads in sync; the world
# file's own value (none given: 0) is wrong, and the map loads out of sync.
"$MAPGEN" --check auto "$WORLDS/bridge.txt" sync.map >sync.out || fail "mapgen --check auto: $(cat sync.out)"
"$MAPINFO" sync.map --path >sync.info 2>sync.err || fail "mapinfo sync.map: $(cat sync.info sync.err)"
check=$(sed -n 's/^mapgen: bridge: path check \(0x[0-9A-F]*\)$/\1/p' sync.out)
[ -n "$check" ] || fail "no check value: $(cat sync.out)"
grep -q "^path check $check mismatch 0$" sync.info || fail "in sync: $check $(cat sync.info)"
grep -q '^path planes 1$' sync.info || fail "planes: $(cat sync.info)"
grep -q '^path plane 0 trapezoids [1-9][0-9]* portals 0 start points 2$' sync.info || fail "plane: $(cat sync.info)"
"$MAPINFO" b.map --path >wrong.info 2>wrong.err || fail "mapinfo b.map --path: $(cat wrong.info wrong.err)"
grep -q "^path check $check mismatch 1$" wrong.info || fail "out of sync: $(cat wrong.info)"

# The whole kit, as the build writes the sample content: every world map loads in sync, and the environment's
# textures (clouds, sky ramps, fireworks) are there as Targa images.
mkdir kit
"$MAPGEN" --check auto --kit "$WORLDS" kit >kit.out || fail "mapgen --kit: $(cat kit.out)"
for id in 500110 500111 500112 500113 500114 500115 500117; do
    [ -s "kit/$id" ] || fail "the kit's texture $id is missing"
done
for map in kit/5000[0-9][0-9]; do
    "$MAPINFO" "$map" --path >kit.info 2>kit.err || fail "mapinfo $map: $(cat kit.info kit.err)"
    grep -q '^path check 0x[0-9A-F]* mismatch 0$' kit.info || fail "$map out of sync: $(cat kit.info)"
done

# A terrain recipe: what mapinfo loads is what mapgen wrote (dims, height range, tile count).
"$MAPGEN" --recipe hills h.map >hgen.out || fail "mapgen --recipe: $(cat hgen.out)"
"$MAPINFO" h.map --terrain >hinfo 2>hinfo.err || fail "mapinfo h.map: $(cat hinfo hinfo.err)"
for key in dims heights tiles; do
    want=$(grep "^terrain $key " hgen.out)
    [ -n "$want" ] || fail "mapgen printed no $key: $(cat hgen.out)"
    grep -q "^$want" hinfo || fail "terrain $key: mapgen '$want', mapinfo '$(grep "^terrain $key" hinfo)'"
done
grep -q '^terrain dims 192 x 192$' hinfo || fail "hills dims: $(cat hinfo)"
"$MAPGEN" --recipe nosuch n.map 2>n.err && fail "an unknown recipe was written"

"$MAPINFO" "(null)" >null.out 2>null.err || fail "mapinfo (null)"
grep -q '^Creating default map$' null.out || fail "no default map: $(cat null.out)"
grep -q '^rectangle -3072 -3072 3072 3072 (2 x 2 chunks)$' null.out || fail "default rectangle: $(cat null.out)"

# A map whose Light chunk lost its magic fails the load, naming the chunk.
LC_ALL=C sed 's/LITE/LATE/' b.map >bad.map
"$MAPINFO" bad.map >bad.out 2>bad.err && fail "a damaged map loaded"
grep -q "Map 'bad.map' corrupt chunk 'Light Bloated Data'" bad.err || fail "damaged map: $(cat bad.out bad.err)"

printf '[map]\nname x\n[rectangle]\nchunks 0 2\n' >bad.txt
"$MAPGEN" bad.txt zero.map 2>zero.err && fail "a world of 0 chunks was written"
grep -q 'bad.txt: line 4: word 2 must be a whole number from 1 to 127' zero.err || fail "refusal: $(cat zero.err)"
echo "mapgen wrote the bridge and mapinfo loaded it"
