#!/bin/bash
# uidemo --store 0x400 --auto-buy 87 on a virtual display, with tnpeer_file serving the sample content and
# tnpeer_auth in the demo's process: the banner, the details, a new payment account, the checkout and the
# confirmation, whose order number the demo prints. Every step waits for a line of output, never for a clock.
#   uidemo_store_test.sh UIDEMO TNPEER_FILE UICONTENT
set -euo pipefail
tool=$1 peer=$2 uicontent=$3
command -v xvfb-run > /dev/null || { echo "uidemo store test: xvfb-run is missing"; exit 1; }
if [ -z "${UIDEMO_TEST_DISPLAY:-}" ]; then
    exec env UIDEMO_TEST_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
dir=$(mktemp -d)
peer_pid=
cleanup() {
    if [ -n "$peer_pid" ]; then kill "$peer_pid" 2> /dev/null || true; fi
    wait 2> /dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
export HOME="$dir/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME
fail() {
    echo "FAILED: $*"
    cat "$dir/out" "$dir/demo.err" 2> /dev/null | tail -40 || true
    exit 1
}
"$uicontent" "$dir/content" > /dev/null
mkfifo "$dir/peer.fifo"
"$peer" --folder "$dir/content" > "$dir/peer.fifo" 2> "$dir/peer.err" &
peer_pid=$!
exec 3< "$dir/peer.fifo"
IFS= read -r -t 120 line <&3 || fail "tnpeer_file printed nothing"
[[ $line =~ ^"# port "([0-9]+) ]] || fail "tnpeer_file: $line"
port=${BASH_REMATCH[1]}
for _ in $(seq 12); do IFS= read -r -t 120 line <&3 && echo "$line"; done > "$dir/hosts"
cat <&3 > /dev/null &
status=0
TN_HOSTS="$dir/hosts" TN_FILE_PORT=$port "$tool" --store 0x400 --auto-buy 87 < /dev/null > "$dir/out" \
    2> "$dir/demo.err" || status=$?
cat "$dir/out"
[ "$status" = 0 ] || fail "uidemo ended with $status"
for line in "added 87" "account created" "ordered"; do grep -qx "$line" "$dir/out" || fail "no \"$line\""; done
grep -qE '^order [0-9]+$' "$dir/out" || fail "no order number"
# The card's number, the billing address and the payment account's password reached no log line.
for secret in 4111111111111111 "1 Harbour Row" Demo4pass2; do
    ! grep -qF "$secret" "$dir/out" "$dir/demo.err" || fail "\"$secret\" was logged"
done
echo "uidemo store test: passed"
