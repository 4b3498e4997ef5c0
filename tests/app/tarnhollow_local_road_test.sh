#!/usr/bin/env bash
# The road `./build.sh run` takes (tools/peers/run-local.sh with a user folder kept between runs), on a
# virtual display of its own: the start-up download fills the archive from the local file server, the
# pregame is shown, and the demo account logs in (typed into the login dialog, its licence accepted). What
# the window shows (xwd) matches the device's own picture of its frame (SIGUSR1 with TN_FRAME_FILE) within 2%
# per channel on all but 1% of the pixels, and probe pixels hold: the clear colour, the caption buttons, the
# stage's models, the bottom bar of character select after the login, which lists the peer's three characters.
# Then the roster's second character plays: the game view ends the loading screen, the window matches the
# device's frame again, probes find the HUD, the ground and the character, and a click on the ground sends the
# game peer a walk. SIGTERM ends the program and then every peer with status 0, and nothing is left listening. A second
# run with the same user folder downloads nothing: the file server sends no data packet. The test follows the
# logs line by line and never waits on a clock.
set -uo pipefail
program=$1
build=$(cd "$(dirname "$program")/.." && pwd)
runlocal=$(cd "$(dirname "$0")/../../tools/peers" && pwd)/run-local.sh
for tool in Xvfb xwd xdotool convert compare ss; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" TMPDIR="$work/tmp"
mkdir -p "$HOME" "$TMPDIR"
unset XDG_CONFIG_HOME XDG_DOCUMENTS_DIR XDG_DATA_HOME TN_HOSTS TN_SERVERS TN_ARCHIVE TN_KEEP
export TN_BUILD="$build" TN_RUN_DIR="$work/user" TN_FRAME_FILE="$work/device.bmp"

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# A display of its own: Xvfb writes its number once it accepts clients. The window covers the screen (the
# default windowed game); every probe below is placed by the frame's own size.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/displayfd" 2>"$work/xvfb.log" &
xvfb=$!
read -r number <"$work/displayfd" || { echo "FAILED: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"

# Starts the road with its standard error on a pipe read by await.
start_road() {
    rm -f "$work/stderr"
    mkfifo "$work/stderr"
    "$runlocal" -nosound 2>"$work/stderr" &
    road=$!
    exec 3<"$work/stderr"
    : >"$work/road.log"
}
# Reads the road's log until it holds the text on N lines (1 by default; at once when it does already);
# false when the log ends first.
await() {
    local line want=${2:-1}
    [ "$(grep -c -F -- "$1" "$work/road.log")" -ge "$want" ] && return 0
    while IFS= read -r line <&3; do
        echo "$line" >>"$work/road.log"
        [ "$(grep -c -F -- "$1" "$work/road.log")" -ge "$want" ] && return 0
    done
    return 1
}
# Ends the road with SIGTERM; its status and the peers' line are checked, and no listener is left.
end_road() {
    kill -TERM "$road"
    while IFS= read -r line <&3; do echo "$line" >>"$work/road.log"; done
    exec 3<&-
    wait "$road"
    local status=$?
    cat "$work/road.log"
    [ "$status" -eq 0 ] || fail "the road ended with $status"
    grep -q "Game: SIGTERM, quitting" "$work/road.log" || fail "the program was not told to quit"
    grep -q "Game: stop" "$work/road.log" || fail "the program did not stop in order"
    grep -qx "run-local: peers ended: tnpeer_file 0, tnpeer_portal 0, tnpeer_game 0, tnpeer_auth 0" \
        "$work/road.log" || fail "a peer did not end with 0"
    # The ports the peers listened on (other runs on this machine may have peers of their own).
    local port ports
    ports=$(grep -m1 "^run-local: file servers on port" "$work/road.log" | grep -oE '(port |:)[0-9]+' | tr -dc '0-9\n')
    for port in $ports; do
        [ -z "$(ss -Hltn "sport = :$port")" ] || fail "port $port is still listened on"
    done
}

# The colour of a pixel as RRGGBB.
pixel() {
    convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6
}

# ---- First run: the download, the pregame, the pictures.
start_road
if ! await "Pregame: shown"; then
    fail "the pregame was not shown"
    end_road
    exit 1
fi
# The login: the dialog has the key focus in its empty account field; Enter logs in, and Enter accepts the
# licence the demo account has not accepted yet. Each key waits for the log line that says its step is up.
window=$(xdotool search --onlyvisible --name '^Tarnhollow$' | head -n1)
logged_in=
if await "Login: dialog shown"; then
    timeout 120 xdotool windowfocus --sync "$window" || fail "the window never took the focus"
    xdotool type --window "$window" --delay 20 "demo@example"
    xdotool key --window "$window" Tab
    xdotool type --window "$window" --delay 20 "demo-password"
    xdotool key --window "$window" Return
    if await "Login: licence shown"; then
        xdotool key --window "$window" Return
        await "Login: done" && logged_in=1
    fi
fi
[ -n "$logged_in" ] || fail "the demo account did not log in"
grep -q "demo-password" "$work/road.log" && fail "the password stands in the log"
await "Pregame: character select" || fail "no character select after the login"
await "Character select: 3 characters in 3 slots" || fail "character select does not list the three characters"
# The device's frames, each written on SIGUSR1 before it is presented: once frame k + 1 is written, frame k
# has been presented (or dropped, as the device drops the present of a frame that made its post-processing
# targets), so the window shows frame k or a later one. Frames are asked for until the window matches one
# of the last two within 2% per channel on all but 1% of the pixels; the match is left in device.bmp and
# window.png, the frame's size in width and height.
frames=0
match_window() {
    local k frame
    matched=
    for k in $(seq 1 20); do
        kill -USR1 "$road"
        frames=$((frames + 1))
        await "Frame: frame written to" "$frames" || break
        cp "$work/device.bmp" "$work/device-$k.bmp"
        [ "$k" -ge 2 ] || continue
        xwd -silent -id "$window" >"$work/window.xwd"
        convert "$work/window.xwd" "$work/window.png"
        read -r width height <<<"$(convert "$work/device-$k.bmp" -format '%w %h' info:)"
        for frame in $((k - 1)) "$k"; do
            differing=$(compare -metric AE -fuzz 2% "$work/window.png" "$work/device-$frame.bmp" null: 2>&1 | awk "{ printf \"%d\", \$1 }")
            if [ "$differing" -le $((width * height / 100)) ]; then
                matched=$frame
                break 2
            fi
        done
    done
    if [ -n "$matched" ]; then
        echo "the window matches the device's frame $matched: $differing of $((width * height)) pixels differ beyond 2%"
        cp "$work/device-$matched.bmp" "$work/device.bmp"
    else
        fail "$1: the window matched none of the device's frames"
    fi
}
match_window "character select"

# Probes, on the device's frame and on the window: the pregame's clear colour 0x111523 left of the middle
# (within 2 per channel: the stage's haze), the three caption buttons at the top right, character select's
# bottom bar and its Play button, and the stage's models in the middle.
near_clear() {
    local c=$1 k
    for k in 0 2 4; do
        local have=$((16#${c:k:2})) want=$((16#$(echo 111523 | cut -c$((k + 1))-$((k + 2)))))
        [ $((have - want)) -le 2 ] && [ $((want - have)) -le 2 ] || return 1
    done
}
for picture in device.bmp window.png; do
    clear=$(pixel "$work/$picture" 20 $((height / 2)))
    near_clear "$clear" || fail "$picture: the clear colour reads $clear"
    for x in $((width - 12)) $((width - 40)) $((width - 68)); do
        [ "$(pixel "$work/$picture" "$x" 8)" != "$clear" ] || fail "$picture: no caption button at $x"
    done
    [ "$(pixel "$work/$picture" $((width / 2)) $((height - 8)))" != "$clear" ] || fail "$picture: no bottom bar"
    [ "$(pixel "$work/$picture" $((width - 84)) $((height - 30)))" != "$clear" ] || fail "$picture: no Play button"
    # The stage's models above the middle and on the floor below it.
    for y in $((height / 4)) $((height * 2 / 3)); do
        [ "$(pixel "$work/$picture" $((width / 2)) "$y")" != "$clear" ] || fail "$picture: no stage model at $y"
    done
done

# ---- The game: the roster's second character plays. The card selector's arrow keys step through the
# characters (each shown one logs its name); Play asks the account server, the game peer enters the meadow,
# and the game view ends the loading screen.
second="Kael Ashby"
for _ in 1 2 3; do
    grep "Character select: .* selected$" "$work/road.log" | tail -n1 | grep -qF ": $second selected" && break
    lines=$(grep -c -F "Character select: " "$work/road.log")
    xdotool key --window "$window" Left
    await "Character select: " $((lines + 1)) || break
done
grep "Character select: .* selected$" "$work/road.log" | tail -n1 | grep -qF ": $second selected" ||
    fail "character select did not show $second"
xdotool mousemove --window "$window" $((width - 84)) $((height - 30)) click 1
if await "Game view: created" && await "Loading screen: closed"; then
    # The view's first frames come before the map's: frames are asked for (eight rounds at most) until the
    # device's frame shows the ground.
    for _ in 1 2 3 4 5 6 7 8; do
        match_window "the game view"
        [ "$(pixel "$work/device.bmp" $((width / 5)) $((height * 11 / 20)))" != "000000" ] && break
    done
    # On the device's frame and the window: the HUD (its menu button at the top left, the health bar at the
    # bottom; the skill bar below it lies under a panel that still draws as a black box), the meadow's ground
    # left of the middle and the character standing in the middle before the camera, drawn apart from the ground.
    for picture in device.bmp window.png; do
        [ "$(pixel "$work/$picture" 120 12)" != "000000" ] || fail "$picture: no menu button"
        [ "$(pixel "$work/$picture" $((width * 33 / 100)) $((height - 88)))" != "000000" ] ||
            fail "$picture: no health bar"
        ground=$(pixel "$work/$picture" $((width / 5)) $((height * 11 / 20)))
        [ "$ground" != "000000" ] || fail "$picture: no ground"
        figure=$(pixel "$work/$picture" $((width / 2)) $((height * 5 / 8)))
        [ "$figure" != "000000" ] && [ "$figure" != "$ground" ] || fail "$picture: no character ($figure)"
    done
    # A click on the ground ahead walks the character: the game peer hears where to (message 60, its target's
    # x as float bits first; the entry is at the meadow's middle, x 0).
    peer_log=$(mktemp -u)
    mkfifo "$peer_log"
    timeout 300 tail -n +1 -f "$work/user/peers/tnpeer_game.out" >"$peer_log" &
    tailer=$!
    exec 4<"$peer_log"
    rm -f "$peer_log"
    xdotool mousemove --window "$window" $((width / 2 + 90)) $((height * 3 / 4)) click 1
    walked=
    while IFS= read -r line <&4; do
        if [[ $line =~ ^tnpeer_game:\ message\ 60\ ([0-9]+) ]] && [ "${BASH_REMATCH[1]}" != 0 ]; then
            echo "the game peer heard: $line"
            walked=1
            break
        fi
    done
    kill "$tailer" 2>/dev/null
    wait "$tailer" 2>/dev/null
    exec 4<&-
    [ -n "$walked" ] || fail "a click on the ground sent no walk to the game peer"
else
    fail "Play did not reach the game view"
fi
end_road
grep -q "data packets" "$work/user/peers/tnpeer_file.err" || fail "the file server printed no count"
grep -q "client ok" "$work/user/peers/tnpeer_file.err" || fail "the file server saw the client out of turn"
grep -q " 0 data packets" "$work/user/peers/tnpeer_file.err" && fail "the first run downloaded nothing"
# The content's files went as their compressed streams, and each decompressed to the file the server holds.
grep -qE "\([1-9][0-9]* as compressed streams" "$work/user/peers/tnpeer_file.err" ||
    fail "no file was sent as a compressed stream: $(cat "$work/user/peers/tnpeer_file.err")"
grep -E "CmpDecompress|failed to decompress|not made from the files" "$work/road.log" \
    "$work/user/peers/tnpeer_file.err" && fail "a compressed stream did not decompress to its file"

# ---- Second run with the same user folder: nothing to download.
start_road
await "Pregame: shown" || fail "the pregame was not shown again"
end_road
cat "$work/user/peers/tnpeer_file.err"
grep -q "0 files sent in 0 data packets" "$work/user/peers/tnpeer_file.err" || fail "the second run downloaded"

[ "$failures" -eq 0 ] || exit 1
echo "local road: ok"
