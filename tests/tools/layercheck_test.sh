#!/bin/bash
# The layer checker on a small tree of its own: a tree that keeps to its matrix passes; a deliberately
# wrong include (a lower layer including a higher one), an include wider than its layer's line, an include
# of a file outside every layer, an include of a missing file, a header cycle, a folder cycle inside a layer
# and a matrix with a cycle each fail it, naming the fault. A generated file is found in the build folder
# named by --built and keeps to the layer of its path.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

mkdir -p low/sub low/x low/y mid side top tests
cat > matrix.txt <<'MATRIX'
# name folder... : may include
low   low        :
mid   mid        : low
side  side       : low
top   top        : mid side
MATRIX
echo '#include <cstdio>' > low/a.h
echo '#include "low/a.h"' > low/sub/b.h
# A folder and the one below it include each other without a header cycle: one module, no folder cycle.
echo '#include "low/sub/b.h"' > low/m.cpp
# Two sibling folders of one layer, one including the other.
echo '#include "low/a.h"' > low/x/x.h
echo '#include "low/x/x.h"' > low/y/y.cpp
echo '#include "low/a.h"' > side/s.h
printf '#include "low/sub/b.h"\n#include "mid/m.h"\n' > mid/m.cpp
echo '#include "low/a.h"' > mid/m.h
echo '#include "mid/m.h"' > top/t.cpp
printf '#include "top/t.cpp"\n#include "tests/helper.h"\n' > tests/t_test.cpp
touch tests/helper.h

# Expects the checker to fail on the tree with exit code $1 and to print the text $2; further arguments go
# to the checker.
expect_fault() {
    local code=0
    "$tool" . matrix.txt "${@:3}" > out.txt 2>&1 || code=$?
    if [ "$code" != "$1" ] || ! grep -qF -- "$2" out.txt; then
        echo "expected exit $1 and \"$2\", got exit $code:" >&2
        cat out.txt >&2
        exit 1
    fi
}

# Expects the last fault's output to hold the line $1 too.
expect_line() {
    if ! grep -qF -- "$1" out.txt; then
        echo "expected \"$1\" in:" >&2
        cat out.txt >&2
        exit 1
    fi
}

# The tree as it stands keeps to the matrix (the closure lets top reach low through mid; tests are free).
"$tool" . matrix.txt | grep "^9 files of 4 layers" > /dev/null

# A lower layer including a higher one.
echo '#include "top/t.cpp"' >> low/sub/b.h
expect_fault 1 'low/sub/b.h:2: layer low must not include top/t.cpp (layer top)'
sed -i '$d' low/sub/b.h

# An include wider than its layer's line: side may use low only, not its neighbour mid.
echo '#include "mid/m.h"' >> side/s.h
expect_fault 1 'side/s.h:2: layer side must not include mid/m.h (layer mid)'
sed -i '$d' side/s.h

# A layer including a file outside every layer.
echo '#include "tests/helper.h"' >> mid/m.h
expect_fault 1 'mid/m.h:2: layer mid includes tests/helper.h, which lies outside every layer'
sed -i '$d' mid/m.h

# An include that names no file.
echo '#include "mid/gone.h"' >> top/t.cpp
expect_fault 1 'top/t.cpp:2: includes "mid/gone.h", which is no file of the tree'
sed -i '$d' top/t.cpp

# Two headers of one layer that include each other.
echo '#include "low/sub/b.h"' >> low/a.h
expect_fault 1 'include cycle: low/a.h -> low/sub/b.h -> low/a.h'
sed -i '$d' low/a.h

# Folders of one layer that include each other through different files (no header cycle): the cycle is
# named with the include that makes each step, and the other folders caught in it.
touch low/y/y.h
echo '#include "low/y/y.h"' >> low/x/x.h
expect_fault 1 'folder cycle in layer low: low/x -> low/y -> low/x'
expect_line '  low/x/x.h:2 includes low/y/y.h'
expect_line '  low/y/y.cpp:1 includes low/x/x.h'
mkdir -p low/z
touch low/z/z.h
echo '#include "low/x/x.h"' > low/z/z.cpp
echo '#include "low/z/z.h"' > low/y/y.h
expect_fault 1 'folder cycle in layer low: low/x -> low/y -> low/x'
expect_line '  also in the same cycle: low/z'
# One fault for the whole knot, not one per step.
expect_line '1 include fault against'
rm -r low/z low/y/y.h
sed -i '$d' low/x/x.h

# A file the build generates, included by its path from the root: found in the build folder given, where it
# belongs to the layer of its path; without that folder it is no file of the tree.
mkdir -p built/mid/gen
touch built/mid/gen/rows.inc
echo '#include "mid/gen/rows.inc"' >> mid/m.cpp
"$tool" . matrix.txt --built built | grep "^9 files of 4 layers" > /dev/null
expect_fault 1 'mid/m.cpp:3: includes "mid/gen/rows.inc", which is no file of the tree'
echo '#include "mid/gen/rows.inc"' >> low/a.h
expect_fault 1 'low/a.h:2: layer low must not include mid/gen/rows.inc (layer mid)' --built built
sed -i '$d' low/a.h
sed -i '$d' mid/m.cpp

# A matrix whose order has a cycle.
sed -i 's/^low .*/low   low        : top/' matrix.txt
expect_fault 2 'layer low may include itself through others: a cycle'

echo ok
