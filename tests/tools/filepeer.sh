# Sourced by the scripts that fetch from tnpeer_file: a scratch folder DIR removed at the end with the peer, fail,
# and start_file_peer, which starts the peer ($PEER) with the given arguments on the domain fetch.test, waits for
# its host map and exports the variables tnfetch reads.
DIR=$(mktemp -d)
PEER_PID=
cleanup() {
    if [ -n "$PEER_PID" ]; then kill "$PEER_PID" 2>/dev/null; wait "$PEER_PID" 2>/dev/null; fi
    rm -rf "$DIR"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

start_file_peer() {
    "$PEER" "$@" --domain fetch.test >"$DIR/peer.out" 2>"$DIR/peer.err" &
    PEER_PID=$!
    for _ in $(seq 100); do
        [ "$(grep -c '^File' "$DIR/peer.out")" = 12 ] && break
        sleep 0.1
    done
    [ "$(grep -c '^File' "$DIR/peer.out")" = 12 ] || fail "the peer printed no host map: $(cat "$DIR/peer.err")"
    local port
    port=$(sed -n 's/.*TN_FILE_PORT=\([0-9]*\).*/\1/p' "$DIR/peer.out")
    grep '^File' "$DIR/peer.out" >"$DIR/hosts"
    export TN_HOSTS="$DIR/hosts" TN_HOST_DNS_SERVICE=fetch.test TN_FILE_PORT=$port TN_FILE_PORT_ALT=$port
}
