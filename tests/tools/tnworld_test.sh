#!/bin/bash
# tools/peers/world-local.sh: tnworld logs in, plays and joins tnpeer_game running the live world, prints
# the player's agent and every wanderer as they are made, and leaves once all nine exist; then player.tgs gives
# the client its character, the character client walks it to (500, 0) and tnworld prints the walk and the
# character client's tables.
set -u
BUILD=$1
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
OUT=$(mktemp)
trap 'rm -f "$OUT"' EXIT
fail() { echo "FAIL: $*"; cat "$OUT"; exit 1; }

TN_BUILD=$BUILD timeout 120 "$ROOT/tools/peers/world-local.sh" --script world.tgs --seed 7 --print agents \
    --until-created 9 >"$OUT" 2>&1 || fail "world-local.sh ended with $?"
[ "$(grep -c 'tnworld: agent [0-9]* (definition 1) created at' "$OUT")" = 9 ] || fail "not nine agents made"
grep -q 'tnworld: agent 1 (definition 1) created at (0.0, 0.0)' "$OUT" || fail "the player's agent not at the centre"
grep -q 'tnworld: left the game server' "$OUT" || fail "tnworld did not leave"
# The item client's inventory as items.tgs fills it.
TN_BUILD=$BUILD timeout 120 "$ROOT/tools/peers/world-local.sh" --script items.tgs --print inventory \
    --until-printed 'equipment: [0] 101' >"$OUT" 2>&1 || fail "world-local.sh (items.tgs) ended with $?"
grep -q 'tnworld: inventory 1 gold 1300 storage 250 set 1 (weapon 101, off-hand 102)' "$OUT" || fail "no inventory"
grep -q 'tnworld: bag slot 7 bag 30, 1 of 10: \[2\] 105 (type 9, quantity 2)' "$OUT" || fail "no storage pane"
grep -q 'tnworld: equipment: \[0\] 101 (type 2, quantity 1) \[1\] 102 (type 12, quantity 1)' "$OUT" || fail "no equipment"
TN_BUILD=$BUILD timeout 120 "$ROOT/tools/peers/world-local.sh" --script player.tgs --seed 7 --walk 500,0 \
    --print walk,char --until-printed ' ms (500.0, 0.0)' >"$OUT" 2>&1 || fail "the walk ended with $?"
grep -q 'tnworld: char account "Hollow Account" 10 20 30 40 50 60' "$OUT" || fail "no account"
grep -q 'tnworld: char controlled agent 1 player 1 team 5' "$OUT" || fail "the character not given"
grep -q 'tnworld: walk to (500.0, 0.0) from agent 1' "$OUT" || fail "no walk ordered"
grep -q 'tnworld: out 60 500.00 0 0' "$OUT" || fail "no walk request sent"
[ "$(grep -c 'tnworld: walk [0-9]* ms' "$OUT")" -gt 5 ] || fail "the character did not move"
grep 'tnworld: walk [0-9]* ms' "$OUT" | tail -1 | grep -q '(500.0, 0.0)' || fail "the walk did not arrive"
# The party and guild clients as party.tgs and guild.tgs leave them.
TN_BUILD=$BUILD timeout 120 "$ROOT/tools/peers/world-local.sh" --script party.tgs --print party \
    --until-printed 'players 1 9 10 heroes' >"$OUT" 2>&1 || fail "world-local.sh (party.tgs) ended with $?"
grep -q 'tnworld: party 3 leader 1 ready 0 lock 0 mission 0 players 1 9 10 heroes 40:1 henchmen 41 value 2 invited-by 5 inviting battles 1 search 0' "$OUT" || fail "no party"
TN_BUILD=$BUILD timeout 120 "$ROOT/tools/peers/world-local.sh" --script guild.tgs --print guild \
    --until-printed 'territories 10 20 30' >"$OUT" 2>&1 || fail "world-local.sh (guild.tgs) ended with $?"
grep -q 'tnworld: guild 4 "Tarn Wardens" rank 4 hall 120 members Ann:5 Bo:3 Cid:1 invitations "Far Riders":0 history 2 motd "Meet at the gate" by Ann alliance 5:3 6:2 territories 10 20 30' "$OUT" || fail "no guild"
echo "nine agents made; the inventory printed; the character given; the walk arrived; the party and guild printed"
