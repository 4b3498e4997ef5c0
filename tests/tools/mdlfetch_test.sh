#!/bin/bash
# Models along the content road: tnpeer_file serves the sample content's scene models and a model whose
# geometry is damaged; tnfetch stores each as received (stream 0) and the model expander writes the bloated
# model and collision streams (2 and 11). The damaged model logs its chunk and keeps its stream 0. mdltool
# bloats a file into an archive by hand and dumps the stream it wrote, and combines the character parts.
set -u
PEER=$1
FETCH=$2
ARCTOOL=$3
UICONTENT=$4
MDLGEN=$5
MDLTOOL=$6
. "$(dirname "$0")/filepeer.sh"

# mdltool by hand: a model bloated into a fresh archive, its bloated stream dumped.
"$MDLGEN" --preset strip -o "$DIR/strip.mdl" || fail "mdlgen strip"
"$MDLTOOL" bloat --archive "$DIR/hand.dat" --id 0x100 "$DIR/strip.mdl" >"$DIR/bloat.out" 2>"$DIR/bloat.err" ||
    fail "mdltool bloat: $(cat "$DIR/bloat.err")"
grep -q '^stream 2 written$' "$DIR/bloat.out" && grep -q '^stream 11 written$' "$DIR/bloat.out" ||
    fail "mdltool bloat wrote: $(cat "$DIR/bloat.out")"
"$MDLTOOL" dump --archive "$DIR/hand.dat" --id 0x100 --stream 2 >"$DIR/dump" 2>"$DIR/dump.err" ||
    fail "mdltool dump: $(cat "$DIR/dump.err")"
grep -q '^chunk 4000 (bloated geometry)' "$DIR/dump" || fail "no bloated geometry: $(head "$DIR/dump")"
grep -q '^chunk 4001 (bloated skeleton)' "$DIR/dump" || fail "no bloated skeleton: $(head "$DIR/dump")"
"$MDLTOOL" dump --archive "$DIR/hand.dat" --id 0x100 --stream 5 >/dev/null 2>&1 && fail "a missing stream dumped"

# mdltool combine by hand: the character parts share the skin's blit slot, so one material and one geoset.
for part in skel body head hands; do
    "$MDLGEN" --preset "parts/$part" -o "$DIR/$part.mdl" || fail "mdlgen parts/$part"
done
"$MDLTOOL" combine --skeleton "$DIR/skel.mdl" "$DIR/body.mdl" "$DIR/head.mdl" "$DIR/hands.mdl" >"$DIR/combine.out" \
    2>"$DIR/combine.err" || fail "mdltool combine: $(cat "$DIR/combine.err")"
grep -q '^geoset 0: material 0 (layered), track 0, 135 vertices' "$DIR/combine.out" && ! grep -q '^geoset 1' "$DIR/combine.out" ||
    fail "mdltool combine printed: $(cat "$DIR/combine.out")"
 of one of its models under an id of its own: bytes inside its geometry chunk
# (the chunk file's 5-byte head, the chunk's 8-byte head, the 48-byte geometry header) overwritten.
mkdir "$DIR/kit"
"$UICONTENT" "$DIR/kit" >"$DIR/uicontent.out" 2>&1 || fail "uicontent: $(cat "$DIR/uicontent.out")"
MODELS="301007 301072 300852 300851 229360 164377 301069 301016 301026"
for id in $MODELS; do [ -s "$DIR/kit/$id" ] || fail "the kit has no model $id"; done
cp "$DIR/kit/301072" "$DIR/kit/301999"
printf '\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377\377' |
    dd of="$DIR/kit/301999" bs=1 seek=61 conv=notrunc status=none

start_file_peer --folder "$DIR/kit"

BASES=
for id in $MODELS 301999; do BASES="$BASES --base $id"; done
"$FETCH" --archive "$DIR/t.dat" $BASES --timeout 60 >"$DIR/fetch.out" 2>"$DIR/fetch.err" ||
    fail "tnfetch: $(cat "$DIR/fetch.err")"
"$ARCTOOL" list "$DIR/t.dat" >"$DIR/list" || fail "arctool list failed"
for id in $MODELS 301999; do
    for stream in 0 2 11; do
        grep -qE "^ids $id-[0-9]+ stream $stream " "$DIR/list" || fail "model $id has no stream $stream: $(cat "$DIR/list")"
    done
done
grep -q "Model Decomp failed on '0x[0-9a-f]*' chunk 3000" "$DIR/fetch.err" ||
    fail "the damaged model's chunk was not logged: $(cat "$DIR/fetch.err")"
[ "$(grep -c 'Model Decomp failed' "$DIR/fetch.err")" = 1 ] || fail "not just the damaged model failed: $(cat "$DIR/fetch.err")"

# The damaged model's stream 0 is the file as served; its bloated stream holds no geometry.
FILE_ID=$(sed -n 's/^ids 301999-\([0-9]*\) stream 0 .*/\1/p' "$DIR/list")
"$MDLTOOL" dump --archive "$DIR/t.dat" --id "$FILE_ID" --stream 2 >"$DIR/bad.dump" 2>&1 || fail "dump of the damaged model: $(cat "$DIR/bad.dump")"
grep -q '^chunk 4000' "$DIR/bad.dump" && fail "the damaged geometry was stored"
grep -q '^chunk 4001' "$DIR/bad.dump" || fail "the damaged model lost its skeleton: $(cat "$DIR/bad.dump")"
"$ARCTOOL" get "$DIR/t.dat" "$FILE_ID" 0 >"$DIR/bad.got" 2>/dev/null || fail "arctool get failed"
cmp -s "$DIR/bad.got" "$DIR/kit/301999" || fail "the damaged model's stream 0 is not the file as served"
echo "tnfetch stored and bloated the kit's models; the damaged one kept its shipped stream"
