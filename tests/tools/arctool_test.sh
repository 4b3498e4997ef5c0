#!/bin/bash
# The archive tool end to end: a file goes in compressed, comes out whole, is linked, listed, verified and
# deleted; bad arguments are refused before the archive is touched.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

seq 1 2000 > numbers.txt
"$tool" create a.arc
"$tool" put a.arc 0x10 numbers.txt | grep -q "id 16 stream 0: stored .* (compressed), raw 8893 bytes"
"$tool" get a.arc 16 > out.txt
cmp numbers.txt out.txt
"$tool" link a.arc 17 16
"$tool" list a.arc | grep -q "ids 16-17 stream 0 "
"$tool" verify a.arc | grep -q "1 streams sound"
"$tool" delete a.arc 16
"$tool" list a.arc | grep -q "ids 17-17 stream 0 "

before="$(sha256sum a.arc)"
for args in "get a.arc 16 out.txt" "get a.arc 16 256" "put a.arc 5" "delete a.arc x" "frob a.arc"; do
    if "$tool" $args 2> /dev/null; then
        echo "accepted: $args" >&2
        exit 1
    fi
done
[ "$(sha256sum a.arc)" = "$before" ]
echo ok
