#!/bin/bash
# The material tool end to end: a description built into an AMAT file, dumped with its shaders' listings
# and checked; a broken description and a damaged file refused.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

cat > "$dir/glow.txt" <<'DESCRIPTION'
# A translucent material of one layer with a shader technique.
grmt range=1 textures=1 transforms=0 sort=4 flags=0x80 masks=1,1,0,0
grsn
layer op=0 source=0 flags=0x5 slot=0
end
dx9s
sampler layer=0 states=6:2,7:2
shader
ps_1_1
tex t0
mov r0, t0
const grAmbient 0 1
end
technique name=high ps=0x101 vs=0x101
pass ps=0 vs=1 samplers=0 coords=0 transforms=-1 flags=0x1 rs=27:1
end
end
DESCRIPTION
"$tool" build "$dir/glow.txt" "$dir/glow.amat"
"$tool" dump "$dir/glow.amat" > "$dir/dump.txt"
grep -q "^AMAT version 4" "$dir/dump.txt"
grep -q "range=1 textures=1 transforms=0 sort=4 flags=0x80" "$dir/dump.txt"
grep -q "layer op=0 source=0 transform=-1 flags=0x5 slot=0" "$dir/dump.txt"
grep -q "states=6:2,7:2" "$dir/dump.txt"
grep -qx "tex t0" "$dir/dump.txt"
grep -q "const grAmbient 0 1" "$dir/dump.txt"
grep -q "technique 0 .* name=high ps=0x101 vs=0x101 passes=1" "$dir/dump.txt"

# A description with a faulty shader is refused with its line.
printf 'dx9s\nshader\nps_1_1\nfrobnicate r0\nend\nend\n' > "$dir/bad.txt"
if "$tool" build "$dir/bad.txt" "$dir/bad.amat" 2> "$dir/err.txt"; then exit 1; fi
grep -q "shader" "$dir/err.txt"

# A file whose last chunk runs past its end fails the check.
head -c -4 "$dir/glow.amat" > "$dir/cut.amat"
if "$tool" dump "$dir/cut.amat" > /dev/null 2> "$dir/err.txt"; then exit 1; fi
grep -q "runs past the end" "$dir/err.txt"
echo "amattool: ok"
