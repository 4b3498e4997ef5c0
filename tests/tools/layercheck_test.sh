#!/bin/bash
# The layer checker on a small tree of its own: a tree that keeps to its matrix passes; a deliberately
# wrong include (a lower layer including a higher one), an include of a file outside every layer, an
# include of a missing file, a header cycle and a matrix with a cycle each fail it, naming the fault.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

mkdir -p low/sub mid top tests
cat > matrix.txt <<'MATRIX'
# name folder... : may include
low   low        :
mid   mid        : low
top   top        : mid
MATRIX
echo '#include <cstdio>' > low/a.h
echo '#include "low/a.h"' > low/sub/b.h
printf '#include "low/sub/b.h"\n#include "mid/m.h"\n' > mid/m.cpp
echo '#include "low/a.h"' > mid/m.h
echo '#include "mid/m.h"' > top/t.cpp
printf '#include "top/t.cpp"\n#include "tests/helper.h"\n' > tests/t_test.cpp
touch tests/helper.h

# Expects the checker to fail on the tree with exit code $1 and to print the text $2.
expect_fault() {
    local code=0
    "$tool" . matrix.txt > out.txt 2>&1 || code=$?
    if [ "$code" != "$1" ] || ! grep -qF -- "$2" out.txt; then
        echo "expected exit $1 and \"$2\", got exit $code:" >&2
        cat out.txt >&2
        exit 1
    fi
}

# The tree as it stands keeps to the matrix (the closure lets top reach low through mid; tests are free).
"$tool" . matrix.txt | grep -q "^5 files of 3 layers"

# A lower layer including a higher one.
echo '#include "top/t.cpp"' >> low/sub/b.h
expect_fault 1 'low/sub/b.h:2: layer low must not include top/t.cpp (layer top)'
sed -i '$d' low/sub/b.h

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

# A matrix whose order has a cycle.
sed -i 's/^low .*/low   low        : top/' matrix.txt
expect_fault 2 'layer low may include itself through others: a cycle'

echo ok
