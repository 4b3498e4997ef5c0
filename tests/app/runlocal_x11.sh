# Sourced by the tests that drive the program through tools/peers/run-local.sh on a virtual display of their
# own: the display, the run with its standard error read line by line, the game window and its pixels.
#   source runlocal_x11.sh <program> <tn_xpixel>   (sets program, build, runlocal, work; installs the clean-up)
program=$1
xpixel=$2
for tool in Xvfb xdotool xwininfo xprop xev import convert compare identify "$xpixel"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
runlocal=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools/peers" && pwd)/run-local.sh
build=$(cd "$(dirname "$program")/.." && pwd)
work=$(mktemp -d)
xvfb_pid=
keeper_pid=
run_pid=
run_log=$work/run.log

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

rl_cleanup() {
    if [ -n "$run_pid" ]; then
        kill -TERM "$run_pid" 2>/dev/null
        wait "$run_pid" 2>/dev/null
    fi
    if [ -n "$keeper_pid" ]; then
        kill -TERM "$keeper_pid" 2>/dev/null
        wait "$keeper_pid" 2>/dev/null
    fi
    if [ -n "$xvfb_pid" ]; then
        kill -TERM "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap rl_cleanup EXIT

# Xvfb on a display it picks, WxH; it writes the number to the pipe once it takes clients.
xvfb_start() {
    mkfifo "$work/display"
    Xvfb -displayfd 5 -nolisten tcp -screen 0 "$1x24" 5>"$work/display" 2>"$work/xvfb.err" &
    xvfb_pid=$!
    local number
    read -r number <"$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$number"
}

# The display has no window manager: the keeper (tests/base/os/wmstatekeeper.cpp) answers the windows'
# _NET_WM_STATE requests as one would. It listens once it printed "ready".
keeper_start() {
    mkfifo "$work/keeper"
    "$1" >"$work/keeper" &
    keeper_pid=$!
    local line
    read -r line <"$work/keeper"
    [ "$line" = ready ] && return 0
    wait "$keeper_pid"
    local status=$?
    keeper_pid=
    # 77: built without libX11, no windows to keep.
    [ "$status" -eq 77 ] && { echo "skipped: the window state keeper was built without libX11"; exit 77; }
    echo "the window state keeper did not start" >&2
    exit 1
}

# run-local with the given archive (empty: none) and program arguments; its standard error is read
# through fd 3.
run_start() {
    local archive=$1
    shift
    rm -f "$work/stderr"
    mkfifo "$work/stderr"
    TN_BUILD="$build" TN_ARCHIVE="$archive" "$runlocal" "$@" 2>"$work/stderr" &
    run_pid=$!
    exec 3<"$work/stderr"
    : >"$run_log"
}

# Reads the run's lines until one holds the text; false when the run ends first, when it stays silent for
# two minutes, or when four minutes pass without the line (a hung program, or one that keeps logging
# something else, fails the test with its log instead of holding it until ctest's limit).
await_line() {
    local line deadline=$((SECONDS + 240))
    while [ "$SECONDS" -lt "$deadline" ] && IFS= read -t 120 -r line <&3; do
        echo "$line" >>"$run_log"
        case $line in *"$1"*) return 0 ;; esac
    done
    echo "no line holding \"$1\"" >&2
    return 1
}

# Ends the run (SIGTERM unless it ended on its own), reads its last lines and sets run_status.
run_stop() {
    [ "$1" = term ] && kill -TERM "$run_pid" 2>/dev/null
    local line rc deadline=$((SECONDS + 240))
    while :; do
        IFS= read -t 120 -r line <&3
        rc=$?
        [ "$SECONDS" -lt "$deadline" ] || rc=142
        [ "$rc" -eq 0 ] || break
        echo "$line" >>"$run_log"
    done
    # Silent for two minutes, or still going after four: the program is hung; it goes, and the test fails.
    if [ "$rc" -gt 128 ]; then
        fail "the program hung at its end"
        pkill -KILL -P "$run_pid"
    fi
    exec 3<&-
    wait "$run_pid"
    run_status=$?
    run_pid=
}

# The game window (the one window titled "Tarnhollow").
game_window() {
    xdotool search --name '^Tarnhollow$' | head -1
}

window_geometry() { xwininfo -id "$1" | sed -n 's/^ *-geometry \([0-9]*x[0-9]*\).*/\1/p'; }

# The colours at (x, y) [x y ...] of the screen as RRGGBB, separated by spaces.
screen_pixel() { "$xpixel" "$@"; }

# Reads the pixels at (x, y) [x y ...] until the test holds (a command, given them as arguments after its
# own words): now and after each of at most 3000 pictures the program draws after, for four minutes at most
# (the reader gives up when nothing is drawn for two minutes). The last pixels read are left in
# $pixels. One reader watches the screen for the whole wait and prints a line per picture; closing its
# input ends it.
await_pixels() {
    local test=$1 status=1 _
    shift
    pixels=
    coproc XPIXEL { exec "$xpixel" --watch "$@"; }
    local out=${XPIXEL[0]} in=${XPIXEL[1]} reader=$XPIXEL_PID deadline=$((SECONDS + 240))
    for _ in $(seq 0 3000); do
        [ "$SECONDS" -lt "$deadline" ] || break
        IFS= read -r pixels <&"$out" || break
        if $test $pixels; then
            status=0
            break
        fi
    done
    exec {out}<&- {in}>&-
    wait "$reader"
    return $status
}
differs() { [ "$2" != "$1" ]; }

# Reads the screen until the pixel at (x, y) differs from the given colour.
await_pixel_not() { await_pixels "differs $3" "$1" "$2"; }

# Per channel within tolerance: near RRGGBB RRGGBB tolerance.
near() {
    local a=$1 b=$2 t=$3 i
    for i in 0 2 4; do
        local d=$((16#${a:i:2} - 16#${b:i:2}))
        [ "${d#-}" -le "$t" ] || return 1
    done
}

# The colour of the sample art's pixel (x, y from the top) as RRGGBB (the art is a TGA named by file id).
# The art's rows are stored bottom-up; ImageMagick keeps them in the file's order and only records the
# orientation, which -auto-orient applies.
art_pixel() {
    convert "tga:$build/content/$1" -auto-orient -format "%[hex:p{$2,$3}]" info: | cut -c1-6
}

# The window's size as "W H".
window_size() {
    local geometry
    geometry=$(window_geometry "$1")
    echo "${geometry%x*} ${geometry#*x}"
}

# The pregame's stage where nothing covers it, once the login screen has gone.
STAGE_COLOUR=111624

# Tests of the two probed pixels: the stage shows its own colour at both.
stage_shown() { [ "$1" = "$STAGE_COLOUR" ] && [ "$2" = "$STAGE_COLOUR" ]; }

# The pregame opens with the login screen: the login dialog takes the key focus in its account field (the
# run has no remembered account). Types the demo account of the local peers and its password, logs in with
# Enter, accepts the licence the account has not accepted yet with Enter, and waits until the log says the
# login is done. Each step waits for the program's log line that says it is ready for it.
log_in() {
    local window=$1
    # The dialog may show before the pregame's first picture: the line may be read already.
    grep -q -F "Login: dialog shown" "$run_log" || await_line "Login: dialog shown" ||
        { fail "the login dialog never showed"; return 1; }
    xdotool type --window "$window" --delay 20 "demo@example"
    xdotool key --window "$window" Tab
    xdotool type --window "$window" --delay 20 "demo-password"
    xdotool key --window "$window" Return
    await_line "Login: licence shown" || { fail "the licence never showed"; return 1; }
    xdotool key --window "$window" Return
    await_line "Login: done" || { fail "the login did not end"; return 1; }
}

# After the login the pregame shows character select over the stage: its bars, cards and scene models leave
# the stage bare at the left edge and right of the scene. Logs in, waits until the screen lists the account's
# characters and both probes read the stage's own colour. The window's screen position is (0, 0).
pass_login() {
    local window=$1 width height
    log_in "$window" || return 1
    await_line "Character select:" || { fail "character select never listed the characters"; return 1; }
    read -r width height <<<"$(window_size "$window")"
    # The stage's scene models fill the middle and the character's panels the left: the probes sit at the
    # left edge and right of the scene, which character select leaves to the stage.
    local lx=8 rx=$((width * 7 / 8)) py=$((height * 5 / 12)) pixels
    await_pixels stage_shown "$lx" "$py" "$rx" "$py" && return 0
    fail "the stage is covered after the login (left edge and right: $pixels)"
    return 1
}

# Waits until the test (a command, given the window) holds: now and after each change of the window's
# geometry, state or properties the X server reports; false when none comes for two minutes. The watcher
# (xev) is known to listen once it reports a property the script sets itself (set again each second until
# it does), so no change is missed however slowly the program or the state keeper answers.
await_window() {
    local window=$1 test=$2 line status=1 listening= _
    coproc XEV { exec xev -id "$window" -event structure -event property; }
    local out=${XEV[0]} watcher=$XEV_PID
    for _ in $(seq 1 120); do
        xprop -id "$window" -f _TN_AWAIT 8s -set _TN_AWAIT 1
        while IFS= read -t 1 -r line <&"$out"; do
            case $line in *_TN_AWAIT*) listening=1 && break ;; esac
        done
        [ -n "$listening" ] && break
    done
    if [ -z "$listening" ]; then
        echo "the window's watcher never listened" >&2
    elif $test "$window"; then
        status=0
    else
        while IFS= read -t 120 -r line <&"$out"; do
            case $line in *Notify\ event*) ;; *) continue ;; esac
            if $test "$window"; then
                status=0
                break
            fi
        done
    fi
    kill -TERM "$watcher" 2>/dev/null
    wait "$watcher" 2>/dev/null
    return $status
}

# Whether the window is mapped and all its ancestors are (it can take the focus).
window_viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }

# Gives the window the key focus once it is viewable and waits until it has it; false (and a failure) when
# it never shows or the focus never arrives. A slow machine may log the pregame before the window manager's
# stand-in or the server has mapped the window, and the focus of a window not viewable is refused.
focus_window() {
    await_window "$1" window_viewable || { fail "the window never became viewable"; return 1; }
    timeout 120 xdotool windowfocus --sync "$1" || { fail "the window never took the focus"; return 1; }
}

# Whether xprop reads the full-screen state on the window.
full_screen_state() {
    xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN
}

# An archive holding local preferences: the "Prefs" section of file 3, as the program keeps it.
prefs_archive() {
    local archive=$1
    shift
    {
        printf '[Prefs]\r\n'
        for line in "$@"; do printf '%s\r\n' "$line"; done
    } >"$work/prefs.ini"
    "$build/tools/arctool" create "$archive" >/dev/null && "$build/tools/arctool" put "$archive" 3 "$work/prefs.ini" >/dev/null
}
