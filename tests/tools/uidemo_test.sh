#!/bin/bash
# uidemo on a virtual display against tnpeer_file serving the interface's sample content and the map kit:
# the pregame comes up, "map 500002" fetches the kit's hills and the "Game" frame creates the map, "load 3 1"
# shows the loading screen over the map's preview while the file client fetches manifest 1's files, its
# status line reaches "Loading...", "ready" fades it into the game view with its HUD, "closed 0" returns to the
# pregame.
# Three times the window as the X server holds it (xwd) is compared with the device's own capture of that frame
# (ImageMagick, fuzz 2%, at most 1% of the pixels differ), and probes on the captures hold: the bar's fill,
# the bars' art, the preview's sky over its ground, the game view's start menu bar, the pregame's stage.
# Every step waits for a line of uidemo's or the peer's output, never for a clock.
# With "agents" the road is the game's instead: "uidemo --auto hills --agents walkers" fetches and creates the
# hills, shows their loading screen, joins tnpeer_game (in the demo's process) playing walkers.tgs, whose
# player agent ends the loading screen into the game view; the window against the device's capture, the
# start menu bar at its form place over the view, the camera on the player's agent, the hills' sky above their
# ground between the HUD's windows, the script's standing agent at the pixel the game view's camera projects
# it to (uidemo's "where"), a click there (xdotool) that makes it the target, and its ring on the ground
# beside its feet.
#   uidemo_test.sh UIDEMO TNPEER_FILE UICONTENT MAPGEN WORLDS_DIR [agents]
set -euo pipefail
tool=$1 peer=$2 uicontent=$3 mapgen=$4 worlds=$5 road=${6:-loading}
demo_args=()
if [ "$road" = agents ]; then demo_args=(--auto hills --agents walkers); fi
for command in xvfb-run xwd compare convert xdotool; do
    command -v "$command" > /dev/null || { echo "uidemo test: $command is missing"; exit 1; }
done
# On a virtual display of our own.
if [ -z "${UIDEMO_TEST_DISPLAY:-}" ]; then
    exec env UIDEMO_TEST_DISPLAY=1 xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
unset TN_D3D9_PROFILE

dir=$(mktemp -d)
peer_pid=
demo_pid=
cleanup() {
    if [ -n "$demo_pid" ]; then kill "$demo_pid" 2> /dev/null || true; fi
    if [ -n "$peer_pid" ]; then kill "$peer_pid" 2> /dev/null || true; fi
    wait 2> /dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
# A home of its own: the registry stand-in's hives live there.
export HOME="$dir/home"
mkdir -p "$HOME"
unset XDG_CONFIG_HOME
fail() {
    echo "FAILED: $*"
    echo "---- uidemo's log"
    cat "$dir/demo.err" 2> /dev/null || true
    exit 1
}

# ---- The file server, its host map and port from its first lines.
"$uicontent" "$dir/content" > /dev/null
"$mapgen" --kit "$worlds" "$dir/content" > /dev/null
mkfifo "$dir/peer.fifo"
"$peer" --folder "$dir/content" > "$dir/peer.fifo" 2> "$dir/peer.err" &
peer_pid=$!
exec 3< "$dir/peer.fifo"
port=
IFS= read -r -t 120 line <&3 || fail "tnpeer_file printed nothing: $(cat "$dir/peer.err")"
[[ $line =~ ^"# port "([0-9]+) ]] || fail "tnpeer_file: $line"
port=${BASH_REMATCH[1]}
# Then its twelve names.
for _ in $(seq 12); do IFS= read -r -t 120 line <&3 && echo "$line"; done > "$dir/hosts"
[ "$(grep -c '^File' "$dir/hosts")" = 12 ] || fail "tnpeer_file printed no host map"
cat <&3 > /dev/null &

# ---- uidemo, its commands on a pipe and its lines read one by one.
mkfifo "$dir/in" "$dir/out"
TN_HOSTS="$dir/hosts" TN_FILE_PORT=$port "$tool" "${demo_args[@]}" < "$dir/in" > "$dir/out" 2> "$dir/demo.err" &
demo_pid=$!
exec 4> "$dir/in" 5< "$dir/out"
# Reads uidemo's lines until one is exactly the line given (or matches the pattern with -E); that line is
# left in $matched.
await() {
    local line
    while IFS= read -r -t 300 line <&5; do
        echo "uidemo: $line"
        matched=$line
        if [ "$1" = -E ]; then [[ $line =~ $2 ]] && return 0; else [ "$line" = "$1" ] && return 0; fi
    done
    fail "no \"${*: -1}\" from uidemo"
}
say() { echo "$1" >&4; }

# The window of the demo (the only one of 800 x 600 on the display).
window() {
    local id
    for id in $(xdotool search --onlyvisible --name '.*'); do
        if xwininfo -id "$id" | grep "Width: 800" > /dev/null && xwininfo -id "$id" | grep "Height: 600" > /dev/null; then
            echo "$id"
            return
        fi
    done
}

# Whether two RRGGBB colours differ clearly (by more than 48 in the sum of the channels' differences).
apart() {
    local d=0 c a b
    for c in 0 2 4; do
        a=$((16#${1:c:2})) b=$((16#${2:c:2}))
        d=$((d + (a > b ? a - b : b - a)))
    done
    [ "$d" -gt 48 ]
}
# The colour of a picture's pixel at (x, y) from the top-left, as RRGGBB.
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
# Whether the pixel is one of the colours of an art file of the sample content (tools/uicontent).
art_colour() {
    local colour
    colour=$(pixel "$1" "$2" "$3")
    convert "tga:$dir/content/$4" -alpha off -format %c histogram:info:- | grep -i "#$colour" > /dev/null ||
        fail "$1 at $2,$3: #$colour is no colour of art $4"
}

# The device's capture and the window's picture agree.
compare_window() {
    local name=$1 id differ
    id=$(window)
    [ -n "$id" ] || fail "no window of 800 x 600 on the display"
    xwd -silent -id "$id" -out "$dir/$name.xwd"
    differ=$(compare -metric AE -fuzz 2% "$dir/$name.bmp" "$dir/$name.xwd" null: 2>&1 || true)
    [[ $differ =~ ^[0-9]+$ ]] || fail "compare: $differ"
    echo "$name: $differ of 480000 pixels differ"
    # TN_UI_PICTURES=folder keeps the pictures to look at.
    if [ -n "${TN_UI_PICTURES:-}" ]; then convert "$dir/$name.bmp" "$TN_UI_PICTURES/uidemo_$name.png"; fi
    [ "$differ" -le 4800 ] || fail "$name: the window differs from the device's capture in $differ pixels"
}

# The start menu's bar at its form place at the top left, drawn over the view.
start_menu_bar() {
    local bar
    bar=$(pixel "$1" 100 12)
    [ "$bar" != "$(pixel "$1" 400 300)" ] || fail "game view: no start menu bar over the view"
    [ "$bar" = "$(pixel "$1" 120 20)" ] || fail "game view: the start menu bar is not one colour"
}

if [ "$road" = agents ]; then
    # ---- The game's road: the hills made and shown, the game joined, the script's player agent reporting.
    await "map created"
    await "state 7"
    await "logged in"
    # The join's answer and the loading screen's end may come in either order; the camera's agent is
    # printed once the player's agent has its view.
    joined=0 faded=0 view=0
    while [ $joined = 0 ] || [ $faded = 0 ] || [ $view = 0 ]; do
        IFS= read -r -t 300 line <&5 || fail "no join, fade or view agent from uidemo"
        echo "uidemo: $line"
        case $line in
        joined) joined=1 ;;
        faded) faded=1 ;;
        "agents "*" view "[1-9]*) view=1 ;;
        esac
    done
    # The first frames after the fade may still show the HUD over a black scene (the character model's first
    # load): the next frame is captured again while the sky's place is black, thirty frames at most.
    for attempt in $(seq 30); do
        say "capture $dir/agents.bmp"
        await "captured $dir/agents.bmp"
        [ "$(pixel "$dir/agents.bmp" 210 80)" = 000000 ] || break
        echo "game view: a black scene in frame $attempt"
    done
    compare_window agents
    start_menu_bar "$dir/agents.bmp"
    # The world the camera shows between the HUD's windows: the hills' sky (its ramp, warm) above their
    # ground, both lit, not the black of an empty viewport or of a quad over the scene.
    for probe in "210 80" "590 80" "300 380" "600 450"; do
        read -r x y <<< "$probe"
        colour=$(pixel "$dir/agents.bmp" "$x" "$y")
        [ $((16#${colour:0:2} + 16#${colour:2:2} + 16#${colour:4:2})) -gt 150 ] ||
            fail "game view: the world is dark at $x,$y: #$colour"
    done
    sky=$(pixel "$dir/agents.bmp" 210 80)
    ground=$(pixel "$dir/agents.bmp" 300 380)
    echo "game view: sky #$sky, ground #$ground"
    [ "$sky" = "$(pixel "$dir/agents.bmp" 590 80)" ] || fail "game view: the sky is not one colour across"
    [ "$sky" != "$ground" ] || fail "game view: no horizon between sky and ground: #$sky"
    # The script's standing agent (20) at the pixel the game view's camera projects it to in a frame: its
    # model, not the ground's or the sky's colour. Its character model may still be loading in the first
    # frames: a frame is captured again while the pixel shows the ground, thirty frames at most.
    for attempt in $(seq 30); do
        say "where 20"
        await -E '^agent 20 (at |unseen$)'
        [[ $matched =~ ^"agent 20 at "([0-9]+)" "([0-9]+)( |$) ]] ||
            fail "game view: agent 20 is not in front of the camera"
        npc_x=${BASH_REMATCH[1]} npc_y=${BASH_REMATCH[2]}
        [ "$npc_x" -lt 800 ] && [ "$npc_y" -lt 600 ] || fail "game view: agent 20 is off the window at $npc_x,$npc_y"
        npc=$(pixel "$dir/agents.bmp" "$npc_x" "$npc_y")
        apart "$npc" "$ground" && break
        echo "game view: agent 20 not drawn yet in frame $attempt"
        say "capture $dir/agents.bmp"
        await "captured $dir/agents.bmp"
    done
    echo "game view: agent 20 at $npc_x,$npc_y: #$npc"
    apart "$npc" "$ground" || fail "game view: agent 20 at $npc_x,$npc_y shows the ground: #$npc"
    apart "$npc" "$sky" || fail "game view: agent 20 at $npc_x,$npc_y shows the sky: #$npc"
    # A click on it, as a player's: the view picks it and makes it the target, whose ring (the kit's ring art:
    # one colour) lies on the ground round its feet, where the first picture showed the ground.
    xdotool mousemove --window "$(window)" "$npc_x" "$npc_y" click 1
    await "target 20"
    say "capture $dir/ring.bmp"
    await "captured $dir/ring.bmp"
    compare_window ring
    say "where 20"
    await -E '^agent 20 '
    [[ $matched =~ ^"agent 20 at "([0-9]+)" "([0-9]+)" ring "([0-9]+)" "([0-9]+)" "([0-9]+)" "([0-9]+)$ ]] ||
        fail "game view: no ground beside agent 20: $matched"
    where=("${BASH_REMATCH[@]}")
    # The pointer still rests on it: its model is drawn with the hover highlight, its body there as before,
    # not only lines over the ground.
    body=$(pixel "$dir/ring.bmp" "${where[1]}" "${where[2]}")
    echo "game view: agent 20 hovered at ${where[1]},${where[2]}: #$body"
    apart "$body" "$ground" || fail "game view: hovered agent 20 shows the ground: #$body"
    apart "$body" "$sky" || fail "game view: hovered agent 20 shows the sky: #$body"
    ring=
    for side in 3 5; do
        x=${where[$side]} y=${where[$((side + 1))]}
        before=$(pixel "$dir/agents.bmp" "$x" "$y") after=$(pixel "$dir/ring.bmp" "$x" "$y")
        echo "game view: beside agent 20 at $x,$y: #$before, then #$after"
        apart "$before" "$ground" && fail "game view: no ground beside agent 20 at $x,$y before the click: #$before"
        apart "$after" "$ground" || fail "game view: no ring beside agent 20 at $x,$y: #$after"
        [ -z "$ring" ] || [ "$after" = "$ring" ] || fail "game view: the ring is not one colour: #$ring, #$after"
        ring=$after
    done
    say "quit"
    wait "$demo_pid" || fail "uidemo ended with $?"
    demo_pid=
    echo "uidemo agents passed"
    exit 0
fi

await -E '^state 1$'
# ---- The kit's hills, fetched and created as the mission client's map load does.
say "map 500002"
await "map created"
# ---- The loading screen of map 3, over the hills' preview.
say "load 3 1"
await "state 7"
await "download complete"
await "status Loading..."
say "capture $dir/loading.bmp"
await "captured $dir/loading.bmp"
compare_window loading
# Probes: the bar is filled across (the same fill at 15% and 30% of its width, unlike the band
# under it), the bottom bar art across the top, the band's art under the bar; between them the hills'
# preview from their mission camera: the hazy sky (grey: the kit's sky textures are not fetched) over the
# lit brown ground (its tile textures not fetched either, white stand-ins under the sun's colour).
fill=$(pixel "$dir/loading.bmp" 160 578)
[ "$fill" = "$(pixel "$dir/loading.bmp" 250 578)" ] || fail "the bar is not filled evenly"
[ "$fill" != "$(pixel "$dir/loading.bmp" 160 595)" ] || fail "no bar over the band"
art_colour "$dir/loading.bmp" 50 50 205455
art_colour "$dir/loading.bmp" 30 540 205453
sky=$(pixel "$dir/loading.bmp" 400 130)
ground=$(pixel "$dir/loading.bmp" 400 450)
echo "preview: sky #$sky, ground #$ground"
red() { echo $((16#${1:0:2})); }
blue() { echo $((16#${1:4:2})); }
[ $(($(red "$sky") - $(blue "$sky"))) -lt 16 ] && [ $(($(blue "$sky") - $(red "$sky"))) -lt 16 ] ||
    fail "the preview's sky is not grey: #$sky"
[ $(($(red "$ground") - $(blue "$ground"))) -gt 24 ] || fail "the preview's ground is not brown: #$ground"
say "ready"
await "state 8"
await "faded"
# ---- The game view over the hills: the HUD's windows over the world the camera shows.
say "capture $dir/game.bmp"
await "captured $dir/game.bmp"
compare_window game
start_menu_bar "$dir/game.bmp"
say "closed 0"
await -E '^state [125]$'
say "capture $dir/pregame.bmp"
await "captured $dir/pregame.bmp"
compare_window pregame
# The pregame's stage: one dark clear colour (its post-processing path darkens the stage's 0x111523 a
# little) round the box that stands in for character selection.
stage=$(pixel "$dir/pregame.bmp" 100 100)
[ "$stage" = "$(pixel "$dir/pregame.bmp" 700 500)" ] || fail "pregame: the stage is not one colour"
for channel in 0 2 4; do
    [ $((16#${stage:channel:2})) -lt 48 ] || fail "pregame: the stage is not dark: $stage"
done
[ "$stage" != "$(pixel "$dir/pregame.bmp" 400 300)" ] || fail "pregame: no box in the middle"
say "quit"
wait "$demo_pid" || fail "uidemo ended with $?"
demo_pid=
echo "uidemo passed"
