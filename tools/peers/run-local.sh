#!/usr/bin/env bash
# Runs the program against the four local peers: the file server (serving the program image under the
# executable's own file id, so no self-update happens), the authentication server, the game server and the
# login service. The program runs as a copy in a temporary folder of its own (its archive Tn.dat starts
# empty there), with a temporary home whose registry records that copy as the installed program, and the
# host map pointing the service names at the peers. Everything goes when the program ends.
#   tools/peers/run-local.sh [program arguments...]      e.g. tools/peers/run-local.sh -image
# TN_BUILD names the build folder (build/test by default); TN_KEEP=1 keeps the temporary folder.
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

# The first line of a peer's standard output that matches, waited for (the peers print it at once).
await_line() {
    local file=$1 pattern=$2 line
    for _ in $(seq 1 100); do
        line=$(grep -m1 -E "$pattern" "$file" 2>/dev/null || true)
        if [ -n "$line" ]; then echo "$line"; return 0; fi
        sleep 0.1
    done
    echo "run-local: no \"$pattern\" from $file" >&2
    return 1
}
port_of() { sed -E 's/.*:([0-9]+)$/\1/' <<<"$1"; }

exe_id=$(grep -A1 's_exeFileId' "$build/gen/game/const/constgen/constmanifest.inc" | tail -1 | tr -dc 0-9)
[ -n "$exe_id" ] || { echo "run-local: build $build first" >&2; exit 1; }

"$peers/tnpeer_file" --program-file-id "$exe_id" >"$work/file.out" 2>"$work/file.err" &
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
python3 - "$work/home/.config/tarnhollow/user.hive" "$work/bin/tarnhollow" <<'PY'
import struct, sys
def units(text):
    data = text.encode('utf-16-le')
    return struct.pack('<I', len(text)) + data
def string_value(name, text):
    data = (text + '\0').encode('utf-16-le')
    return units(name) + struct.pack('<II', 1, len(data)) + data
keys = [('', []), ('Software', []), ('Software\\Kestrova', []),
        ('Software\\Kestrova\\Tarnhollow', [string_value('Path', sys.argv[2])])]
out = b'TNRG' + struct.pack('<II', 1, len(keys))
for path, values in keys:
    out += units(path) + struct.pack('<I', len(values)) + b''.join(values)
open(sys.argv[1], 'wb').write(out)
PY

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
