#!/bin/bash
# tnlogin against the login, authentication and game peers: a password change and a card purchase between
# the login and the play are taken on the wire; a change that proves the password the server no longer
# keeps is refused with the server's error; the authentication peer's verdict on what the client sent is ok.
set -u
BUILD=$1
PEERS=$BUILD/tools/peers
DIR=$(mktemp -d)
PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$DIR"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; cat "$DIR"/*.out "$DIR"/*.err 2>/dev/null; exit 1; }

start_peer() {
    local name=$1
    shift
    "$PEERS/$name" "$@" >"$DIR/$name.out" 2>"$DIR/$name.err" &
    PIDS+=($!)
}
# The port of a peer once it listens (its "listening on" line); fails when it ends first.
port_of() {
    local name=$1 pid=$2 line
    for _ in $(seq 1 600); do
        line=$(grep -m1 'listening on' "$DIR/$name.out" 2>/dev/null)
        if [ -n "$line" ]; then sed -E 's/.*:([0-9]+)$/\1/' <<<"$line"; return 0; fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

start_peer tnpeer_portal --tokens "$DIR/tokens" --seconds 0
PORTAL=$(port_of tnpeer_portal "${PIDS[0]}") || fail "tnpeer_portal did not start"
start_peer tnpeer_game --tickets "$DIR/tickets" --seconds 0
GAME=$(port_of tnpeer_game "${PIDS[1]}") || fail "tnpeer_game did not start"
start_peer tnpeer_auth --tokens "$DIR/tokens" --game "127.0.0.1:$GAME" --game-tickets "$DIR/tickets" --seconds 0
AUTH_PID=${PIDS[2]}
AUTH=$(port_of tnpeer_auth "$AUTH_PID") || fail "tnpeer_auth did not start"

run_login() {
    TN_LOGIN_PASSWORD=demo-password TN_LOGIN_NEW_PASSWORD=fresh-password TN_LOGIN_CARD_NUMBER=4111111111111111 \
        TN_LOGIN_CARD_CODE=123 timeout 60 "$BUILD/tools/peers/tnlogin" --authsrv "127.0.0.1:$AUTH" \
        --portal "127.0.0.1:$PORTAL" --email demo@example --stay 0 "$@"
}

run_login --change-password --card 5 >"$DIR/first.out" 2>&1 || fail "tnlogin ended with $?"
grep -q '^tnlogin: password changed$' "$DIR/first.out" || fail "the password was not changed"
grep -q '^tnlogin: card purchase done$' "$DIR/first.out" || fail "the card purchase was not done"
grep -q '^tnlogin: joined$' "$DIR/first.out" || fail "tnlogin did not join after its commands"
grep -q 'demo-password\|fresh-password\|4111111111111111' "$DIR/first.out" && fail "a secret was printed"

# The portal still logs in with the old password, but the server keeps the new credential now.
run_login --change-password >"$DIR/second.out" 2>&1 && fail "a change proving the old password was taken"
grep -q 'the password change failed with error 30' "$DIR/second.out" || fail "the refusal was not the proof's"

kill -TERM "$AUTH_PID"
wait "$AUTH_PID"
grep -q '^tnpeer_auth: client ok: ' "$DIR/tnpeer_auth.err" || fail "the verdict: $(tail -1 "$DIR/tnpeer_auth.err")"
echo "the password change and the card purchase were taken on the wire; a stale proof was refused"
