#!/bin/bash
# The adapter lister end to end: the built-in profiles through the adapter-information and display-mode
# commands, a profile file, a faulty one (named by its line, the software device instead) and bad arguments.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
unset TN_D3D9_PROFILE

out="$("$tool" --adapters)"
grep -qx "Adapter 0: Tarnhollow software device" <<< "$out"
grep -qx "  capability bits 0x02c1c1ff" <<< "$out"
grep -qx "  video memory 268435456 bytes (256 MB)" <<< "$out"
grep -qx "  mode 0: 640 x 480, 24 bits, 60 Hz" <<< "$out"
grep -qx "  14 display modes" <<< "$out"
grep -qx "1 adapters" <<< "$out"

"$tool" --adapters --profile nohwrast | grep -qx "0 adapters"
"$tool" --adapters --profile intel | grep -qx "  video memory 67108864 bytes (64 MB)"
TN_D3D9_PROFILE=trident "$tool" --adapters | grep -qx "Adapter 0: trident adapter 0x9880"

cat > "$dir/two.ini" <<'PROFILE'
[adapter]
description = First
modes = 800x600x32@60
[adapter]
description = Second
modes = 1024x768x16@60 640x480x32@85
PROFILE
out="$("$tool" --adapters --profile "$dir/two.ini")"
grep -qx "Adapter 1: Second" <<< "$out"
grep -qx "  mode 0: 640 x 480, 24 bits, 85 Hz" <<< "$out"
grep -qx "2 adapters" <<< "$out"

printf 'vendor_id = 0x10DE\nvideo_memory = lots\n' > "$dir/bad.ini"
if "$tool" --adapters --profile "$dir/bad.ini" > "$dir/out.txt" 2> "$dir/err.txt"; then
    echo "a faulty profile was accepted" >&2
    exit 1
fi
grep -q "bad.ini:2: bad value \"lots\" for video_memory; the built-in profile soft is used instead" "$dir/err.txt"
grep -qx "Adapter 0: Tarnhollow software device" "$dir/out.txt"

for args in "" "--profile soft" "--adapters --profile" "--modes"; do
    if "$tool" $args > /dev/null 2>&1; then
        echo "accepted: $args" >&2
        exit 1
    fi
done
echo ok
