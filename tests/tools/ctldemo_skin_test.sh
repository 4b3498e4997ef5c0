#!/bin/bash
# ctldemo --skin game headless, its printed output checked: the game dialog frame's children placed inside
# its insets (14 left, 16 at the bottom), a click on the framed button (6) and on the check box (7 checked,
# then its click 6), and the check box checked at the end; "skins" is the same scene, and --skin game with
# another mode prints the usage.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

expected="$(cat <<'END'
dialog 20,200 360x380
button 24,316 150x32
checked button 184,316 150x32
disabled button 24,276 150x32
check box 184,276 150x24
drop list 24,226 200x32
slider 24,176 300x32
edit 24,126 300x28
pages 400,300 300x260
button: notifies 6
check box: notifies 7
check box: notifies 6
check box checked: 1
END
)"
test "$("$tool" --skin game --headless)" = "$expected"
test "$("$tool" skins --headless)" = "$expected"
if "$tool" list --skin game --headless > /dev/null 2> err.txt; then exit 1; fi
grep -q "^usage: ctldemo MODE" err.txt
echo "ctldemo --skin game: ok"
