#!/bin/bash
# ctldemo model headless, its printed output checked: the model view placed, mdlgen's strip built by the
# model system (its three nodes, its geometry), posed by the view's render step, and its walk advancing from
# frame to frame.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

expected="$(cat <<'END'
model view 200,100 400x400
strip built yes, 3 nodes, geometry 1
strip posed in the view yes
the strip's sequence advances
END
)"
test "$("$tool" model --headless)" = "$expected"
echo "ctldemo model: ok"
