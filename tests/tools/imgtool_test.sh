#!/bin/bash
# The image tool: the pass table has one block per set of options, 23 rows of 23 columns each, and shows
# the conversions the blitters are known to make.
set -euo pipefail
tool="$1"
out="$("$tool" passes)"
[ "$(grep -c '^Options ' <<< "$out")" = 6 ]
# Each block: a header row of the 23 source numbers, then one row per destination format.
[ "$(grep -c '^ARGB 8888 ' <<< "$out")" = 6 ]
row() { grep -A 24 "^Options $1 " <<< "$out" | grep "^$2 " | sed "s/^$2 *//" | tr -s ' ' | sed 's/^ //'; }
# Without options ARGB 8888 is read directly from every packed format; R 32F is only ever copied.
[ "$(row 0 'ARGB 8888' | cut -d' ' -f1-15)" = "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1" ]
[ "$(row 0 'R 32F' | cut -d' ' -f1-8)" = ". . . . . . . 1" ]
# RGB 565 into ARGB 4444 goes through ARGB 8888; P 8 blends onto itself directly.
[ "$(row 0 'ARGB 4444' | cut -d' ' -f6)" = 2 ]
[ "$(row 1 'P 8' | cut -d' ' -f14)" = 1 ]
if "$tool" frob 2> /dev/null; then
    echo "accepted: frob" >&2
    exit 1
fi
echo ok
