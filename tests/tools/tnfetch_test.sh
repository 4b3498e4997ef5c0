#!/bin/bash
# tnpeer_file serves generated content on three loopback addresses; tnfetch fills an archive from it
# through the host map the peer prints; arctool lists what arrived.
set -u
PEER=$1
FETCH=$2
ARCTOOL=$3
. "$(dirname "$0")/filepeer.sh"

start_file_peer --files 12
"$FETCH" --archive "$DIR/t.dat" --all --timeout 60 2>"$DIR/fetch.err" || fail "tnfetch: $(cat "$DIR/fetch.err")"
grep -q "15 files stored" "$DIR/fetch.err" || fail "tnfetch stored other than 15 files: $(cat "$DIR/fetch.err")"
"$ARCTOOL" list "$DIR/t.dat" >"$DIR/list" || fail "arctool list failed"
# The list, the program image, its signature and the twelve files, each under its base id linked to its file id.
grep -q '^ids 4097-126977 stream 0' "$DIR/list" || fail "no dependency list: $(cat "$DIR/list")"
grep -q '^ids 4102-126976 stream 0' "$DIR/list" || fail "no program image: $(cat "$DIR/list")"
grep -q '^ids 4103-1073868800 stream 0' "$DIR/list" || fail "no program signature: $(cat "$DIR/list")"
[ "$(grep -cE '^ids (819[2-9]|820[0-3])-13[0-9]+ stream 0' "$DIR/list")" = 12 ] || fail "not twelve files: $(cat "$DIR/list")"

# A second run finds everything present and asks for nothing.
"$FETCH" --archive "$DIR/t.dat" --all --timeout 60 2>"$DIR/fetch2.err" || fail "second tnfetch: $(cat "$DIR/fetch2.err")"
grep -q "0 files stored, 0 bytes received" "$DIR/fetch2.err" || fail "the second run fetched: $(cat "$DIR/fetch2.err")"
echo "tnfetch filled the archive from tnpeer_file"
