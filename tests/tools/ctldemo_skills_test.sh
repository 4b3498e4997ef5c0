#!/bin/bash
# ctldemo skills headless, its printed output checked: the first 120 skills of the table grouped by
# attribute (the no-attribute group 0x33 last), the sort menu opened and "by cost" picked from it (the
# preference follows), the groups by cost (no cost, then adrenaline strikes, then energy), a click on the
# first skill of the first group (selected, and a drag that the owner allows asks 7 then 6), and a press
# on it again that starts another drag.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

expected="$(cat <<'END'
list: selection 1
by attribute: 0x28:1 0x29:1 0x1d:1 0x6:1 0x14:1 0x23:1 0x27:1 0xf:1 0x3:1 0xc:1 0x12:1 0x10:2 0x8:2 0x5:2 0xd:2 0x17:2 0x20:2 0x2c:2 0x18:2 0x16:2 0x21:2 0xe:2 0x2b:2 0x19:2 0x11:2 0:2 0x1f:2 0x25:3 0xb:3 0x7:3 0xa:3 0x4:4 0x1e:4 0x24:4 0x26:5 0x9:6 0x3a:1 0x46:1 0x48:1 0x41:1 0x40:1 0x45:1 0x39:2 0x62:2 0x33:32
sort menu: open
list: selection 0
list: selection 119
list: selection 0
list: selection 1
sort method: 2
by cost: 0:7 0x10004:7 0x10005:7 0x10006:6 0x10008:4 0x1ffff:5 0x20001:8 0x20002:3 0x20003:3 0x20004:7 0x20005:7 0x20006:8 0x20007:4 0x20008:1 0x20009:6 0x2000a:5 0x2000f:6 0x20019:2 0x20028:7 0x2003c:4 0x2005a:3 0x20087:5 0x200c8:5
list: selection 0
list: selection 12
list: notifies 7
list: notifies 6
selected: 12
list: notifies 7
list: notifies 6
END
)"
test "$("$tool" skills --headless 2> /dev/null)" = "$expected"
echo "ctldemo skills: ok"
