#!/usr/bin/env bash
# The screenshot key on the local road, on a virtual display: in the pregame (logged in, character select shown), Print
# (game key 174 by the default bindings) writes Screens/tn001.jpg under the user data folder, a JPEG of the
# window's size whose pixels match a picture of the window taken after it (above character select's card row,
# which moves on its own).
set -uo pipefail
source "$(dirname "$0")/runlocal_x11.sh" "$1" "$2"

xvfb_start 1280x1024
archive=$work/Tn.dat
# A framed window (ScreenBorderless 0; by default a windowed game covers its monitor without a frame).
prefs_archive "$archive" Windowed=1 ScreenBorderless=0 WindowPosX=0 WindowPosY=0 WindowSizeX=800 \
    WindowSizeY=600 || { echo "no archive" >&2; exit 1; }

run_start "$archive" -nosound
if await_line "Pregame: shown"; then
    window=$(game_window)
    size=$(window_geometry "$window")
    [ "$size" = 800x600 ] || fail "the window is $size"
    if focus_window "$window" && pass_login "$window"; then
        xdotool key --window "$window" --clearmodifiers Print
        if await_line "Screenshot: saved"; then
            shot=$(sed -n 's/.*Screenshot: saved //p' "$run_log" | tail -1)
            case $shot in */Screens/tn001.jpg) ;; *) fail "the shot is $shot" ;; esac
            [ "$(identify -format '%m %wx%h' "$shot")" = "JPEG $size" ] || fail "not a JPEG of $size: $shot"
            import -window "$window" "$work/window.png"
            # The upper half: the cards below it animate between the shot and the window's picture.
            top="${size%x*}x$((${size#*x} / 2))+0+0"
            convert "$shot" -crop "$top" +repage "$work/shot-top.png"
            convert "$work/window.png" -crop "$top" +repage "$work/window-top.png"
            # JPEG loses some: pixels farther than the fuzz from the window's are few.
            differing=$(compare -fuzz 8% -metric AE "$work/shot-top.png" "$work/window-top.png" null: 2>&1)
            [ "${differing%%.*}" -le 4800 ] || fail "$differing pixels differ from the window's"
        else
            fail "no screenshot"
        fi
    fi
else
    fail "no pregame"
fi
run_stop term
[ "$run_status" -eq 0 ] || fail "the run ended with $run_status"

if [ "$failures" -ne 0 ]; then cat "$run_log"; exit 1; fi
echo "screenshot key: ok"
