#!/bin/bash
# ctldemo headless, its printed output checked: "msgbox" prints the message dialog's children (buttons 120
# wide in a row at the bottom right, the check box above them at the left, the text at the top) and, after
# a scripted Escape, the cancel button's notification and the dialog gone; "list" prints the rows and drop
# list items in natural order and the notifications of a scripted walk (a row clicked, Down, the second
# tab, the drop list opened and its fourth item picked). A wrong mode or option prints the usage.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

out="$("$tool" msgbox --headless)"
test "$out" = "$(cat <<'END'
dialog 279.444,268.333 330x130
child 1 message view 0,104.444 320x15.5555
child 5 button 90,0 120x23.5556
child 2 button 210,0 120x23.5556
child 3 check box 0,33.5556 108x23.5555
dialog notifies 7 (button 2) 0
dialog closed
END
)"

out="$("$tool" list --headless)"
test "$out" = "$(cat <<'END'
rows row 0: Item 1
rows row 1: Item 2
rows row 2: Item 3
rows row 3: Item 10
rows row 4: Item 21
droplist item 0: Path
droplist item 1: Road 1
droplist item 2: Road 3
droplist item 3: Road 12
pages: page 0 notifies 18 0
pages: page 0 notifies 17 2
pages: page 0 notifies 8 0
pages: page 0 notifies 10 0
pages: page 0 notifies 17 3
pages: page 0 notifies 19 0
pages: notifies 6 1
droplist: notifies 8 0
droplist: notifies 6 3
droplist: notifies 7 0
page shown: 1
droplist selection: 3
END
)"

for args in "" "nothing" "msgbox --size" "msgbox --size 0x0" "list --bad"; do
    if "$tool" $args --headless > /dev/null 2> err.txt; then exit 1; fi
    grep -q "^usage: ctldemo MODE" err.txt
done
echo "ctldemo: ok"
