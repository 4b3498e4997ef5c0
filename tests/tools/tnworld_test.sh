#!/bin/bash
# tools/peers/world-local.sh: tnworld logs in, plays and joins tnpeer_game running the live world, prints
# the player's agent and every wanderer as they are made, and leaves once all nine exist.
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
echo "nine agents made"
