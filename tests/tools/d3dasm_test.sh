#!/bin/bash
# The shader assembler end to end: a listing in the syntax of the generated programs assembled, printed back
# with -d, and the printed listing assembled again to the same tokens; faulty listings and streams refused.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

cat > "$dir/lit.vsh" <<'LISTING'
vs_1_1
def c14, 0, 1, 0, 0
dcl_position v0
dcl_normal v2
m4x4 oPos, v0, c0
mov r0, c4
m3x3 r1.xyz, v2, c5
dp3 r1.w, r1, r1
rsq r1.w, r1.w
mul r1.xyz, r1, r1.w
dp3 r2.x, r1, -c8
max r2.x, r2.xxxx, c14.xxxx
mad r0, r2.xxxx, c9, r0
mov oD0.xyz, r0
mov oD0.w, c14.yyyy
dp4 r0.z, v0, c13
mad oFog, -r0.zzzz, c10.zzzz, c10.wwww
LISTING
"$tool" "$dir/lit.vsh" "$dir/lit.bin"
# Seventeen statements: version, def (6 tokens), 2 dcls (3 each), the rest, end.
test "$(stat -c %s "$dir/lit.bin")" -gt 100
"$tool" -d "$dir/lit.bin" > "$dir/lit.txt"
# The same statements, with swizzles in their shortest form.
sed -e 's/\.\([xyzw]\)\1\1\1/.\1/g' "$dir/lit.vsh" | diff - "$dir/lit.txt"
"$tool" "$dir/lit.txt" "$dir/again.bin"
cmp "$dir/lit.bin" "$dir/again.bin"

printf 'ps_1_4\ntexld r0, t0\ntexcrd r1.xyz, t1_dz\nphase\ntexld r2, r1\nmul_x2 r0.rgb, r0, r2\n+mov_sat r0.a, 1-v0\n' > "$dir/p.psh"
"$tool" "$dir/p.psh" "$dir/p.bin"
"$tool" -d "$dir/p.bin" > "$dir/p.txt"
grep -qx "texcrd r1.xyz, t1_dz" "$dir/p.txt"
grep -qx "+mov_sat r0.w, 1-v0" "$dir/p.txt"

# Faults: an unknown register, an instruction the profile lacks, a stream that is not whole.
printf 'vs_1_1\nmov r12, v0\n' > "$dir/bad.vsh"
if "$tool" "$dir/bad.vsh" "$dir/bad.bin" 2> "$dir/err"; then exit 1; fi
grep -q "temporary register out of range" "$dir/err"
printf 'vs_1_1\nmov r0, q0\n' > "$dir/bad.vsh"
if "$tool" "$dir/bad.vsh" "$dir/bad.bin" 2> "$dir/err"; then exit 1; fi
grep -q "line 2: unknown register" "$dir/err"
printf 'ps_1_1\nrcp r0, c0\n' > "$dir/bad.psh"
if "$tool" "$dir/bad.psh" "$dir/bad.bin" 2> /dev/null; then exit 1; fi
head -c 6 "$dir/lit.bin" > "$dir/short.bin"
if "$tool" -d "$dir/short.bin" 2> /dev/null; then exit 1; fi
if "$tool" 2> /dev/null; then exit 1; fi
echo ok
