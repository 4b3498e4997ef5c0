#!/bin/bash
# ctldemo items headless, its printed output checked: the five item images with their rarity backgrounds,
# stack-count digits (a server count above 9999 shows 9999), hotkey images and the dimmed one, each icon
# in its armour's colour from the sample composite content's models (not the placeholder); the picker,
# mission icon and tabard placed; a click on the fourth swatch notifies 6 with 3.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

expected="$(cat <<'END'
item 101 at 20,480 64x64: background cell 0 colour FF00FF00, count digits 2 5 0, hotkey image 0, icon alpha 255, icon colour FFFF0000
item 102 at 100,480 64x64: background cell 0 colour FFED1C24, count digits, hotkey image 6, icon alpha 255, icon colour FF00FF00
item 103 at 180,480 64x64: background cell 0 colour FFAF78FF, count digits 4 2, hotkey image -1, icon alpha 255, icon colour FF0000FF
item 104 at 260,480 64x64: background cell 0 colour FFFFD232, count digits 9 9 9 9, hotkey image 10, icon alpha 255, icon colour FFFFFF00
item 105 at 340,480 64x64: background cell 3 colour FFFFFFFF, count digits 7, hotkey image -1, icon alpha 192, icon colour FF00FFFF
picker 20,300 200x80
mission icon 260,300 96x96
tabard 400,260 64x128
picker: notifies 6 with 3
picker selection: 3
END
)"
test "$("$tool" items --headless)" = "$expected"
echo "ctldemo items: ok"
