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
"$tool" put a.arc 0x10 numbers.txt | grep "id 16 stream 0: stored .* (compressed), raw 8893 bytes" > /dev/null
"$tool" get a.arc 16 > out.txt
cmp numbers.txt out.txt
"$tool" link a.arc 17 16
"$tool" list a.arc | grep "ids 16-17 stream 0 " > /dev/null
"$tool" verify a.arc | grep "1 streams sound" > /dev/null
"$tool" delete a.arc 16
"$tool" list a.arc | grep "ids 17-17 stream 0 " > /dev/null

before="$(sha256sum a.arc)"
for args in "get a.arc 16 out.txt" "get a.arc 16 256" "put a.arc 5" "delete a.arc x" "frob a.arc"; do
    if "$tool" $args 2> /dev/null; then
        echo "accepted: $args" >&2
        exit 1
    fi
done
[ "$(sha256sum a.arc)" = "$before" ]

refuse() { # expected message, then the arguments
    local message="$1"
    shift
    if "$tool" "$@" > out.txt 2> err.txt; then
        echo "accepted: $*" >&2
        exit 1
    fi
    grep -q "$message" err.txt || { echo "no \"$message\" for: $*" >&2; cat err.txt >&2; exit 1; }
}
# File id 0 and a copy onto itself are refused before anything is opened.
refuse "is not a file id" get a.arc 0
refuse "is not a file id" link a.arc 0 17
refuse "is not a file id" delete a.arc 0
refuse "are the same file" copy a.arc a.arc
refuse "are the same file" copy a.arc ./a.arc
[ "$(sha256sum a.arc)" = "$before" ]

# A file that is no archive stays as it is; the source of a copy opens read only.
printf 'notes\n' > notes.txt
refuse "not a valid archive" put notes.txt 5 numbers.txt
refuse "not a valid archive" create notes.txt
refuse "not a valid archive" copy notes.txt a.arc
refuse "no such file" copy missing.arc a.arc
[ "$(cat notes.txt)" = notes ] && [ ! -e missing.arc ]
[ "$(sha256sum a.arc)" = "$before" ]

# The table of the last commit damaged: verify says that the last commit is lost and fails; the state
# before it reads.
"$tool" put b.arc 1 numbers.txt > /dev/null
"$tool" put b.arc 2 numbers.txt > /dev/null
table=$(od -An -tu8 -j16 -N8 b.arc | tr -d ' ')
printf '\xff' | dd of=b.arc bs=1 seek=$((table + 30)) conv=notrunc status=none
refuse "an earlier table was taken" verify b.arc
# Every command that meets the loss reports it with exit code 1, after doing its work.
refuse "an earlier table was taken" get b.arc 1
cmp out.txt numbers.txt
refuse "no such stream" get b.arc 2

# A stream whose stored bytes are damaged: get fails with the reason and writes nothing; verify agrees.
"$tool" put d.arc 1 numbers.txt > /dev/null
offset=$("$tool" list d.arc | sed -n 's/^ids 1-1 stream 0 offset \([0-9]*\) .*/\1/p')
printf '\xff\xff\xff\xff' | dd of=d.arc bs=1 seek=$((offset + 8)) conv=notrunc status=none
refuse "is corrupt" get d.arc 1
[ ! -s out.txt ]
if "$tool" verify d.arc > out.txt 2> /dev/null; then echo "verify passed a damaged stream" >&2; exit 1; fi
grep -q "is corrupt" out.txt

# Damaged header bytes: the next write repairs the archive from its table and loses nothing.
for byte in 1 9 20 30; do # signature, block size, table offset, tail check
    cp a.arc c.arc
    printf "\\x$(printf %02x $(( $(od -An -tu1 -j$byte -N1 c.arc) ^ 4 )))" |
        dd of=c.arc bs=1 seek=$byte conv=notrunc status=none
    "$tool" put c.arc 40 numbers.txt > /dev/null 2> err.txt
    grep -q "has been repaired" err.txt
    "$tool" verify c.arc > /dev/null
    "$tool" get c.arc 17 | cmp - numbers.txt
    "$tool" get c.arc 40 | cmp - numbers.txt
done
echo ok
