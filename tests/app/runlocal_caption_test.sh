#!/usr/bin/env bash
# The game window's caption buttons on the local road, on a virtual display: started full screen (a local
# preference), the root shows its three buttons at the top right in the sample art's idle images once the
# pregame's login is done and character select shows; BtnRestore turns the window into a framed window of the stored windowed size
# without the full-screen state; in a second run BtnExit ends the program with 0 and "Game: quit".
#   runlocal_caption_test.sh <program> <tn_xpixel> <window state keeper>
set -uo pipefail
source "$(dirname "$0")/runlocal_x11.sh" "$1" "$2"

xvfb_start 1024x768
keeper_start "$3"
archive=$work/Tn.dat
prefs_archive "$archive" Windowed=0 ScreenSizeX=1024 ScreenSizeY=768 ScreenBorderless=0 WindowPosX=0 \
    WindowPosY=0 WindowSizeX=800 WindowSizeY=600 || { echo "no archive" >&2; exit 1; }

# Starts a run, waits for the pregame, logs in, waits for character select and the buttons; sets window.
start_full_screen() {
    run_start "$archive" -nosound
    await_line "Pregame: shown" || { fail "no pregame"; return 1; }
    window=$(game_window)
    [ -n "$window" ] || { fail "no game window"; return 1; }
    [ "$(window_geometry "$window")" = 1024x768 ] || fail "full screen is $(window_geometry "$window")"
    full_screen_state "$window" || fail "no full-screen state"
    # A full-screen device presents while its window has the focus.
    focus_window "$window" || return 1
    pass_login "$window" || return 1
    await_pixel_not 1010 10 "$STAGE_COLOUR" || { fail "the buttons never showed"; return 1; }
}

# ---- The buttons, then BtnRestore.
if start_full_screen; then
    # Right-anchored 28 x 20 buttons: BtnExit at the edge, BtnRestore, BtnMin; each its idle image (images
    # 0, 2, 4 of the caption art: 21 x 21 cells, six in its top row).
    # Wait for the idle images: the corner passes through other pictures while the screens after the login
    # settle.
    idle1=$(art_pixel 143762 10 10) idle2=$(art_pixel 143762 52 10) idle3=$(art_pixel 143762 94 10)
    buttons_idle() { near "$1" "$idle1" 3 && near "$2" "$idle2" 3 && near "$3" "$idle3" 3; }
    await_pixels buttons_idle 1010 10 982 10 954 10 || true
    for probe in "1010 10" "982 52" "954 94"; do
        set -- $probe
        got=$(screen_pixel "$1" 10)
        want=$(art_pixel 143762 "$2" 10)
        near "$got" "$want" 3 || fail "button at x $1: $got, art $want"
    done
    xdotool mousemove 982 10 click 1
    # The state request goes before the window is resized; the keeper answers it at its own pace.
    restored() { [ "$(window_geometry "$1")" = 800x600 ] && ! full_screen_state "$1"; }
    if ! await_window "$window" restored; then
        fail "BtnRestore left the window at $(window_geometry "$window")"
        full_screen_state "$window" && fail "still in the full-screen state"
    fi
fi
run_stop term
[ "$run_status" -eq 0 ] || fail "the first run ended with $run_status"

# ---- BtnExit.
if start_full_screen; then
    xdotool mousemove 1010 10 click 1
    if await_line "Game: quit"; then
        run_stop wait
    else
        fail "BtnExit did not quit"
        run_stop term
    fi
else
    run_stop term
fi
[ "$run_status" -eq 0 ] || fail "the second run ended with $run_status"

if [ "$failures" -ne 0 ]; then cat "$run_log"; exit 1; fi
echo "caption buttons: ok"
