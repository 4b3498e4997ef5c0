#!/usr/bin/env bash
# Runs the program against the four local peers: the file server (serving the interface's sample content
# and the program image under the executable's own file id, so no self-update happens), the authentication server, the game server and the
# login service. The program runs as a copy in a temporary folder of its own (its archive Tn.dat starts
# empty there), with a temporary home whose registry records that copy as the installed program, and the
# host map pointing the service names at the peers. Everything goes when the program ends.
#   tools/peers/run-local.sh [program arguments...]      e.g. tools/peers/run-local.sh -image
# TN_BUILD names the build folder (build/test by default); TN_KEEP=1 keeps the temporary folder;
# TN_ARCHIVE names an archive the copy starts from instead of the empty one (e.g. one holding local
# preferences, written with tools/arctool).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TN_BUILD:-$root/build/test}
peers=$build/tools/peers
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    if [ "${TN_KEEP:-0}" = 1 ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The first line of a peer's standard output that matches, waited for (the peers print it as soon as they
# listen; the file server first reads its whole content folder, which takes seconds on a loaded machine, so
# the wait gives up only after a minute).
await_line() {
    local file=$1 pattern=$2 line
    for _ in $(seq 1 600); do
        line=$(grep -m1 -E "$pattern" "$file" 2>/dev/null || true)
        if [ -n "$line" ]; then echo "$line"; return 0; fi
        sleep 0.1
    done
    echo "run-local: no \"$pattern\" from $file" >&2
    return 1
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

exe_id=$(grep -A1 's_exeFileId' "$build/gen/game/const/constgen/constmanifest.inc" | tail -1 | tr -dc 0-9)
[ -n "$exe_id" ] || { echo "run-local: build $build first" >&2; exit 1; }

# The file server serves the interface's sample content (tools/uicontent, written by the build with the
# fonts' glyph ranges; written here without them when the build has not).
content=$build/content
[ -f "$content/stamp" ] || { content=$work/content; "$build/tools/uicontent" "$content"; }
"$peers/tnpeer_file" --folder "$content" --program-file-id "$exe_id" >"$work/file.out" 2>"$work/file.err" &
pids+=($!)
"$peers/tnpeer_portal" --tokens "$work/tokens" >"$work/portal.out" 2>&1 &
pids+=($!)
"$peers/tnpeer_game" --tickets "$work/tickets" >"$work/game.out" 2>&1 &
pids+=($!)
game=$(await_line "$work/game.out" 'listening on')
"$peers/tnpeer_auth" --tokens "$work/tokens" --game "127.0.0.1:$(port_of "$game")" \
    --game-tickets "$work/tickets" >"$work/auth.out" 2>&1 &
pids+=($!)
auth=$(await_line "$work/auth.out" 'listening on')
portal=$(await_line "$work/portal.out" 'listening on')
file_port=$(await_line "$work/file.out" '^# port' | sed -E 's/^# port ([0-9]+).*/\1/')

# The host map: the file servers' names as the file peer prints them (the authentication server is named
# on the command line).
grep -v '^#' "$work/file.out" >"$work/hosts"

# The program's copy and the registry entry that makes it the installed program.
mkdir -p "$work/bin" "$work/home/.config/tarnhollow" "$work/run"
chmod 700 "$work/run"
cp "$build/app/tarnhollow" "$work/bin/tarnhollow"
if [ -n "${TN_ARCHIVE:-}" ]; then cp "$TN_ARCHIVE" "$work/bin/Tn.dat"; fi
write_hive "$work/home/.config/tarnhollow/user.hive" "$work/bin/tarnhollow"

echo "run-local: file servers on port $file_port, $auth, $portal, $game" >&2
# The program in the background, so that a quit signal given to this script reaches it.
env -u XDG_CONFIG_HOME HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    TN_HOSTS="$work/hosts" TN_FILE_PORT="$file_port" TN_PORTAL_HOST="127.0.0.1:$(port_of "$portal")" \
    "$work/bin/tarnhollow" -authsrv "127.0.0.1:$(port_of "$auth")" "$@" &
program=$!
trap 'kill -TERM "$program" 2>/dev/null || true' TERM INT HUP
status=0
while :; do
    wait "$program" && status=0 || status=$?
    kill -0 "$program" 2>/dev/null || break
done
exit "$status"
