#!/usr/bin/env bash
# Runs the program as a user starts it, in a home folder of its own: with -exit it ends at once with 0;
# without, it starts against the local peers (tools/peers/run-local.sh: its start-up download fetches from
# the local file server), logs its start road to standard error, runs its event loop until SIGTERM and then
# quits in order with 0. The test follows the program's standard error line by line and never waits on a clock.
set -uo pipefail
program=$1
runlocal=$(cd "$(dirname "$0")/../../tools/peers" && pwd)/run-local.sh
build=$(cd "$(dirname "$program")/.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY XDG_CONFIG_HOME XDG_DOCUMENTS_DIR XDG_DATA_HOME TN_HOSTS

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The lines must appear in this order (each matched as a part of a line).
expect_in_order() {
    local log=$1; shift
    local at=0 want
    for want in "$@"; do
        local found
        found=$(tail -n +"$((at + 1))" "$log" | grep -n -F -m1 -- "$want" | cut -d: -f1)
        if [ -z "$found" ]; then
            fail "\"$want\" missing (or out of order) in $(basename "$log")"
            return
        fi
        at=$((at + found))
    done
}

# -exit: the parse, then the end.
"$program" -exit 2>"$work/exit.log"
status=$?
cat "$work/exit.log"
[ "$status" -eq 0 ] || fail "-exit ended with $status"
expect_in_order "$work/exit.log" "Game: start" "Game: -exit given" "Game: stop"
grep -q -F "Game: running" "$work/exit.log" && fail "-exit ran the event loop"

# A run until SIGTERM.
mkfifo "$work/stderr"
TN_BUILD="$build" "$runlocal" -nosound 2>"$work/stderr" &
pid=$!
exec 3<"$work/stderr"
: >"$work/run.log"
running=0
while IFS= read -r line <&3; do
    echo "$line" | tee -a "$work/run.log"
    case $line in *"Game: running"*) running=1; break ;; esac
done
if [ "$running" -eq 1 ]; then
    kill -TERM "$pid"
else
    fail "the program ended before it ran"
fi
while IFS= read -r line <&3; do echo "$line" | tee -a "$work/run.log"; done
exec 3<&-
wait "$pid"
status=$?
[ "$status" -eq 0 ] || fail "the run ended with $status"
expect_in_order "$work/run.log" "Game: start" "Game: event context created" \
    "Game: started, 60 passes a second at most" "Game: running" "Game: SIGTERM, quitting" "Game: quit" "Game: stop"

[ "$failures" -eq 0 ] || exit 1
echo "program run: ok"
