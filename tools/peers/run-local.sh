#!/usr/bin/env bash
# Runs the program against the four local peers: the file server (serving the interface's sample content
# and the program image under the executable's own file id, so no self-update happens), the authentication
# server, the game server and the login service, each on a loopback port of the system's choice. The program
# runs as a copy in a folder of its own (its archive Tn.dat lies beside it), with a home whose registry
# records that copy as the installed program, and the host map pointing the service names at the peers.
# The program shows its window when $DISPLAY opens, else it runs headless (said once); its log goes to
# standard error. SIGINT, SIGTERM and SIGHUP end the program, then the peers; SIGUSR1 is passed on to the
# program (with TN_FRAME_FILE set, it writes its next frame there).
#   tools/peers/run-local.sh [program arguments...]      e.g. tools/peers/run-local.sh -image
# TN_BUILD names the build folder (build/test by default). TN_RUN_DIR names a folder kept between runs for
# the copy, its archive and its home (the second run downloads nothing); without it a temporary folder is
# used and removed at the end, unless TN_KEEP=1. TN_ARCHIVE names an archive the copy starts from instead of
# the empty one (e.g. one holding local preferences, written with tools/arctool). TN_SERVERS names a host
# map of one's own servers: then no peer is started.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TN_BUILD:-$root/build/test}
peers=$build/tools/peers
if [ -n "${TN_RUN_DIR:-}" ]; then
    mkdir -p "$TN_RUN_DIR"
    work=$(cd "$TN_RUN_DIR" && pwd)
else
    work=$(mktemp -d)
fi
logs=$work/peers
rm -rf "$logs"
mkdir -p "$logs"
pids=()
names=()
program=
# The program first (when it is still there), then the peers, each waited for; one line tells how the peers
# ended, and a peer that did not end with 0 makes the run fail.
cleanup() {
    local status=$? i peer ended=() failed=0
    trap - TERM INT HUP USR1
    if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then
        kill -TERM "$program" 2>/dev/null || true
        wait "$program" 2>/dev/null || true
    fi
    for i in "${!pids[@]}"; do kill -TERM "${pids[i]}" 2>/dev/null || true; done
    for i in "${!pids[@]}"; do
        wait "${pids[i]}" && peer=0 || peer=$?
        ended+=("${names[i]} $peer")
        [ "$peer" -eq 0 ] || failed=1
    done
    if [ ${#ended[@]} -gt 0 ]; then
        echo "run-local: peers ended: $(printf '%s, ' "${ended[@]}" | sed 's/, $//')" >&2
    fi
    if [ -z "${TN_RUN_DIR:-}" ]; then
        if [ "${TN_KEEP:-0}" = 1 ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
    fi
    [ "$status" -ne 0 ] || status=$failed
    exit "$status"
}
trap cleanup EXIT
# Until the program runs, a quit signal ends the script (and the cleanup ends the peers).
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The first line of a peer's standard output that matches, waited for (the peers print it as soon as they
# listen; the file server first reads its whole content folder, which takes seconds on a loaded machine, so
# the wait gives up only after a minute).
# A peer that ends before printing it did not start: it is named with the last line it wrote.
await_line() {
    local name=$1 pattern=$2 line file=$logs/$1.out
    for _ in $(seq 1 600); do
        line=$(grep -m1 -E "$pattern" "$file" 2>/dev/null || true)
        if [ -n "$line" ]; then echo "$line"; return 0; fi
        if ! kill -0 "$(peer_pid "$name")" 2>/dev/null; then
            echo "run-local: $name did not start: $(tail -n1 "$logs/$name.err" 2>/dev/null)" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "run-local: $name printed no \"$pattern\" in a minute" >&2
    return 1
}
# The peers run in sessions of their own, so that Ctrl+C in a terminal reaches the program alone and the
# peers end after it.
start_peer() {
    local name=$1; shift
    setsid "$peers/$name" "$@" >"$logs/$name.out" 2>"$logs/$name.err" &
    pids+=($!)
    names+=("$name")
}
peer_pid() {
    local i
    for i in "${!names[@]}"; do [ "${names[i]}" = "$1" ] && echo "${pids[i]}"; done
}
# The registry stand-in's user hive (platform/registry): "TNRG", version 1, then the keys, each with its
# path and values in UTF-16 (counted units) as little-endian words. Holds the one value Path of
# Software\Kestrova\Tarnhollow (ASCII paths only).
le32() {
    local v=$1
    printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $(((v >> 8) & 255)) $(((v >> 16) & 255)) $(((v >> 24) & 255))
}
utf16() {
    local text=$1 i
    for ((i = 0; i < ${#text}; i++)); do
        printf '%s' "${text:i:1}"
        printf '\x00'
    done
}
units() {
    printf "$(le32 ${#1})"
    utf16 "$1"
}
write_hive() {
    local file=$1 program=$2
    {
        printf 'TNRG'
        printf "$(le32 1)$(le32 4)"
        units ''
        printf "$(le32 0)"
        units 'Software'
        printf "$(le32 0)"
        units 'Software\Kestrova'
        printf "$(le32 0)"
        units 'Software\Kestrova\Tarnhollow'
        printf "$(le32 1)"
        units 'Path'
        printf "$(le32 1)$(le32 $((2 * ${#program} + 2)))"
        utf16 "$program"
        printf '\x00\x00'
    } >"$file"
}
port_of() { sed -E 's/.*:([0-9]+)$/\1/' <<<"$1"; }

exe_id=$(grep -A1 's_exeFileId' "$build/gen/game/const/constgen/constmanifest.inc" 2>/dev/null | tail -1 | tr -dc 0-9)
[ -n "$exe_id" ] || { echo "run-local: build $build first" >&2; exit 1; }

program_args=()
if [ -n "${TN_SERVERS:-}" ]; then
    [ -r "$TN_SERVERS" ] || { echo "run-local: the host map $TN_SERVERS cannot be read" >&2; exit 1; }
    hosts=$(cd "$(dirname "$TN_SERVERS")" && pwd)/$(basename "$TN_SERVERS")
    program_env=(TN_HOSTS="$hosts")
    echo "run-local: servers of $hosts, no local peer" >&2
else
    # The file server serves the interface's sample content (tools/uicontent, written by the build with the
    # fonts' glyph ranges; written here without them when the build has not).
    content=$build/content
    [ -f "$content/stamp" ] || { content=$work/content; "$build/tools/uicontent" "$content" >/dev/null; }
    start_peer tnpeer_file --folder "$content" --program-file-id "$exe_id"
    start_peer tnpeer_portal --tokens "$logs/tokens" --accounts "$logs/accounts" --seconds 0
    start_peer tnpeer_game --tickets "$logs/tickets" --seconds 0 --script world.tgs --map 125
    game=$(await_line tnpeer_game 'listening on')
    start_peer tnpeer_auth --tokens "$logs/tokens" --accounts "$logs/accounts" --game "127.0.0.1:$(port_of "$game")" \
        --game-tickets "$logs/tickets" --motd "$content/motd.ini" --roster "$root/tools/peers/auth/roster.txt" \
        --store "$root/tools/peers/auth/store.txt" --seconds 0
    auth=$(await_line tnpeer_auth 'listening on')
    portal=$(await_line tnpeer_portal 'listening on')
    file_port=$(await_line tnpeer_file '^# port' | sed -E 's/^# port ([0-9]+).*/\1/')
    # The host map: the file servers' names as the file peer prints them (the authentication server is named
    # on the command line).
    grep -v '^#' "$logs/tnpeer_file.out" >"$logs/hosts"
    program_env=(TN_HOSTS="$logs/hosts" TN_FILE_PORT="$file_port" TN_PORTAL_HOST="127.0.0.1:$(port_of "$portal")")
    program_args=(-authsrv "127.0.0.1:$(port_of "$auth")")
    echo "run-local: file servers on port $file_port, $auth, $portal, $game" >&2
fi

# A window when the display opens, else headless.
if [ -z "${DISPLAY:-}" ]; then
    echo "run-local: no display (DISPLAY is not set): the program runs headless, its log on standard error" >&2
elif command -v xdotool >/dev/null && ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "run-local: the display $DISPLAY does not open: the program runs headless, its log on standard error" >&2
    unset DISPLAY
fi

# The program's copy and the registry entry that makes it the installed program.
# (a copy kept between runs is replaced only when the build's program changed).
mkdir -p "$work/bin" "$work/home/.config/tarnhollow" "$work/run"
chmod 700 "$work/run"
cmp -s "$build/app/tarnhollow" "$work/bin/tarnhollow" || cp "$build/app/tarnhollow" "$work/bin/tarnhollow"
if [ -n "${TN_ARCHIVE:-}" ]; then cp "$TN_ARCHIVE" "$work/bin/Tn.dat"; fi
write_hive "$work/home/.config/tarnhollow/user.hive" "$work/bin/tarnhollow"

# The program in the background, so that a signal given to this script reaches it.
env -u XDG_CONFIG_HOME HOME="$work/home" XDG_RUNTIME_DIR="$work/run" "${program_env[@]}" \
    "$work/bin/tarnhollow" "${program_args[@]}" "$@" &
program=$!
trap 'kill -TERM "$program" 2>/dev/null || true' TERM INT HUP
trap 'kill -USR1 "$program" 2>/dev/null || true' USR1
status=0
while :; do
    wait "$program" && status=0 || status=$?
    kill -0 "$program" 2>/dev/null || break
done
program=
exit "$status"
