# Sourced by the tests that drive the program through tools/peers/run-local.sh on a virtual display of their
# own: the display, the run with its standard error read line by line, the game window and its pixels.
#   source runlocal_x11.sh <program>      (sets program, build, runlocal, work; installs the clean-up)
program=$1
runlocal=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools/peers" && pwd)/run-local.sh
build=$(cd "$(dirname "$program")/.." && pwd)
work=$(mktemp -d)
xvfb_pid=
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

# Reads the run's lines until one holds the text; false when the run ends first, or when it stays silent
# for two minutes (a hung program fails the test instead of holding it).
await_line() {
    local line
    while IFS= read -t 120 -r line <&3; do
        echo "$line" >>"$run_log"
        case $line in *"$1"*) return 0 ;; esac
    done
    return 1
}

# Ends the run (SIGTERM unless it ended on its own), reads its last lines and sets run_status.
run_stop() {
    [ "$1" = term ] && kill -TERM "$run_pid" 2>/dev/null
    local line rc
    while :; do
        IFS= read -t 120 -r line <&3
        rc=$?
        [ "$rc" -eq 0 ] || break
        echo "$line" >>"$run_log"
    done
    # Silent for two minutes without ending: the program is hung; it goes, and the test fails.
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

# The colour at (x, y) of the screen as RRGGBB.
screen_pixel() {
    import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- | sed -n 's/.*#\([0-9A-F]\{6\}\).*/\1/p' | head -1
}

# Takes the screen until the pixel at (x, y) differs from the given colour, at most a number of times
# (the program draws on its own pace; nothing here waits on a clock).
await_pixel_not() {
    local x=$1 y=$2 colour=$3 tries=${4:-600}
    for _ in $(seq 1 "$tries"); do
        [ "$(screen_pixel "$x" "$y")" != "$colour" ] && return 0
    done
    return 1
}

# Per channel within tolerance: near RRGGBB RRGGBB tolerance.
near() {
    local a=$1 b=$2 t=$3 i
    for i in 0 2 4; do
        local d=$((16#${a:i:2} - 16#${b:i:2}))
        [ "${d#-}" -le "$t" ] || return 1
    done
}

# The colour of the sample art's pixel (x, y from the top) as RRGGBB (the art is a TGA named by file id).
art_pixel() {
    convert "tga:$build/content/$1" -format "%[hex:p{$2,$3}]" info: | cut -c1-6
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
