#!/usr/bin/env bash
# Runs tnworld (the game clients as a tool) against the local peers: the login service, the authentication
# server and the game server running a script (tools/peers/game/scripts/world.tgs by default), each on a
# loopback port of the system's choice. tnworld logs in as the login service's demonstration account, plays
# its character, joins the game server and prints what its options ask for; its output is this script's.
#   tools/peers/world-local.sh [--script FILE] [--seed N] [--player N] [--agent N] [--map N] [--social FILE]
#                              [tnworld options]
#   e.g. tools/peers/world-local.sh --script world.tgs --print agents
# The first five go to tnpeer_game (a script name without a folder is one of tools/peers/game/scripts);
# --social to tnpeer_auth (a name without a folder is one of tools/peers/auth/scripts); the rest to tnworld
# (--print TOPIC: agents, map, trade, inventory, walk, char, chat, party, guild, mission; --friend NAME,
# --say TEXT; --walk X,Y, --turn RATE; --world X0,Y0,X1,Y1, --stay SECONDS, --until-created N,
# --until-printed WORDS, --timeout SECONDS).
# TN_BUILD names the build folder (build/test by default). The peers' output goes to a temporary folder,
# removed at the end unless TN_KEEP=1. Ctrl+C (or SIGTERM, SIGHUP) ends tnworld, then the peers.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TN_BUILD:-$root/build/test}
peers=$build/tools/peers
for tool in tnpeer_portal tnpeer_auth tnpeer_game tnworld; do
    [ -x "$peers/$tool" ] || { echo "world-local: build $peers/$tool first" >&2; exit 1; }
done
game_args=(--script world.tgs)
auth_args=()
world_args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --script | --seed | --player | --agent | --map)
        [ $# -ge 2 ] || { echo "world-local: $1 wants a value" >&2; exit 2; }
        if [ "$1" = --script ]; then game_args[1]=$2; else game_args+=("$1" "$2"); fi
        shift 2
        ;;
    --social)
        [ $# -ge 2 ] || { echo "world-local: $1 wants a value" >&2; exit 2; }
        social=$2
        case "$social" in */*) ;; *) social=$root/tools/peers/auth/scripts/$social ;; esac
        auth_args=(--social "$social")
        shift 2
        ;;
    *)
        world_args+=("$1")
        shift
        ;;
    esac
done
logs=$(mktemp -d)
pids=()
names=()
world=
cleanup() {
    local status=$? i
    trap - TERM INT HUP
    if [ -n "$world" ] && kill -0 "$world" 2>/dev/null; then
        kill -TERM "$world" 2>/dev/null || true
        wait "$world" 2>/dev/null || true
    fi
    for i in "${!pids[@]}"; do kill -TERM "${pids[i]}" 2>/dev/null || true; done
    for i in "${!pids[@]}"; do wait "${pids[i]}" 2>/dev/null || true; done
    if [ "${TN_KEEP:-0}" = 1 ]; then echo "world-local: kept $logs" >&2; else rm -rf "$logs"; fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

start_peer() {
    local name=$1; shift
    setsid "$peers/$name" "$@" >"$logs/$name.out" 2>"$logs/$name.err" &
    pids+=($!)
    names+=("$name")
}
# The line a peer prints once it listens; a peer that ends first did not start (its last error line).
await_port() {
    local name=$1 pid=$2 line
    for _ in $(seq 1 600); do
        line=$(grep -m1 'listening on' "$logs/$name.out" 2>/dev/null || true)
        if [ -n "$line" ]; then sed -E 's/.*:([0-9]+)$/\1/' <<<"$line"; return 0; fi
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "world-local: $name did not start: $(tail -n1 "$logs/$name.err" 2>/dev/null)" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "world-local: $name did not listen in a minute" >&2
    return 1
}

start_peer tnpeer_portal --tokens "$logs/tokens" --seconds 0
portal=$(await_port tnpeer_portal "${pids[0]}")
start_peer tnpeer_game --tickets "$logs/tickets" --seconds 0 "${game_args[@]}"
game=$(await_port tnpeer_game "${pids[1]}")
start_peer tnpeer_auth --tokens "$logs/tokens" --game "127.0.0.1:$game" --game-tickets "$logs/tickets" --seconds 0 \
    "${auth_args[@]}"
auth=$(await_port tnpeer_auth "${pids[2]}")
echo "world-local: portal 127.0.0.1:$portal, authentication 127.0.0.1:$auth, game 127.0.0.1:$game" \
    "(${game_args[*]})" >&2

TN_LOGIN_PASSWORD=demo-password "$peers/tnworld" --authsrv "127.0.0.1:$auth" --portal "127.0.0.1:$portal" \
    --email demo@example "${world_args[@]}" &
world=$!
trap 'kill -TERM "$world" 2>/dev/null || true' TERM INT HUP
status=0
while :; do
    wait "$world" && status=0 || status=$?
    kill -0 "$world" 2>/dev/null || break
done
world=
exit "$status"
