#!/bin/bash
# hudbench panel --world: the party window and the match browser on the real clients joined to tnpeer_game
# (in the bench's own process), their printed output against the goldens. The party road: the formation of
# party.tgs's party with its henchman row, a name typed into the invite panel reaching the peer as 159 and
# the answer's invitation joining the roster. The observer road: opening asks for the games (141), both are
# listed, Observe asks for the first (140 {key}) and the answer's list gives the button back. The items road:
# the inventory window on items.tgs's inventory; an equipped item dropped on the trash and confirmed reaches
# the peer as destroy (103); an item dragged out of the backpack, held over the pouch's bag-bar slot and
# dropped in the pouch that opens reaches the peer as move (112), whose answer puts it there; a salvage kit
# dragged onto an item reaches it as 117, whose answer opens the salvage dialog, and its choice goes out as
# 121. The quest road: the quest log on quest.tgs's quests in its outpost;
# the active quest abandoned after the confirmation reaches the peer as 15 and the answer takes it from the log.
#   hudbench_world_test.sh HUDBENCH SOURCE_DIR
set -euo pipefail
trap 'echo "hudbench_world_test.sh: the check at line $LINENO failed" >&2' ERR
tool="$1"
source="$2"
scripts="$source/tools/hudbench/scripts"
golden="$source/tests/tools/golden"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

"$tool" panel Party --world party.tgs --script "$scripts/partyroad.txt" --tree 1 > "$dir/party.txt" 2> "$dir/party.err" ||
    { cat "$dir/party.err" >&2; exit 1; }
diff -u "$golden/hudbench_partyroad.txt" "$dir/party.txt"

"$tool" panel ObserveSelect --world observe.tgs --script "$scripts/observeroad.txt" --tree 1 > "$dir/observe.txt" \
    2> "$dir/observe.err" || { cat "$dir/observe.err" >&2; exit 1; }
diff -u "$golden/hudbench_observeroad.txt" "$dir/observe.txt"

"$tool" panel Inventory --world itemsroad.tgs --script "$scripts/itemsroad.txt" --tree 1 > "$dir/items.txt" \
    2> "$dir/items.err" || { cat "$dir/items.err" >&2; exit 1; }
diff -u "$golden/hudbench_itemsroad.txt" "$dir/items.txt"

"$tool" panel Quest --world questroad.tgs --script "$scripts/questroad.txt" --tree 1 > "$dir/quest.txt" \
    2> "$dir/quest.err" || { cat "$dir/quest.err" >&2; exit 1; }
diff -u "$golden/hudbench_questroad.txt" "$dir/quest.txt"
