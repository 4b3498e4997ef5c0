#!/usr/bin/env bash
# A damaged archive on the local road: the copy starts from a Tn.dat of 64 KiB of noise, which holds nothing
# the repair could keep. On a virtual display the program moves it to Tn.dat.bad, says so once in its error
# window (the reddish panel) and, after OK, downloads into a new archive and shows the pregame. A second
# start without a display, from the same noise in the same folder, keeps the first Tn.dat.bad, moves the
# file to Tn.dat.bad2, says so once in its log and goes on to the pregame without waiting for anyone.
#   runlocal_archive_test.sh <program> <tn_xpixel>
set -uo pipefail
source "$(dirname "$0")/runlocal_x11.sh" "$1" "$2"

xvfb_start 1024x768
export TN_RUN_DIR=$work/user
bin=$TN_RUN_DIR/bin
notice="Download: Archive File Replaced: "

# The same noise every time: bash's generator from a fixed seed, a 4 KiB block repeated.
RANDOM=76
block=
for ((i = 0; i < 4096; i++)); do
    printf -v byte '\\%03o' $((RANDOM & 255))
    block+=$byte
done
for _ in $(seq 16); do printf "$block"; done >"$work/noise.dat"
[ "$(stat -c %s "$work/noise.dat")" -eq 65536 ] || { echo "no noise" >&2; exit 1; }

# The archive format's signature, "3KV" and 0x1A, at the start of a file.
is_archive() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' ')" = 334b561a ]; }
# The panel's fill, 0xF0804040 over the grey pattern.
near_panel() { near "$1" 7f4343 8; }

# ---- With a display: the error window, its OK, the pregame.
run_start "$work/noise.dat" -nosound
if await_line "$notice"; then
    # The log says it as the window opens, in the middle of the screen (512 x 360, no frame on this display).
    x=$(((1024 - 512) / 2)) y=$(((768 - 360) / 2))
    # Right of the title, where no text is.
    if await_pixels near_panel $((x + 460)) $((y + 168)); then
        xdotool mousemove $((x + 428)) $((y + 270)) click 1
        await_line "Pregame: shown" || fail "no pregame after the word on the archive"
    else
        fail "no error panel: $pixels"
    fi
else
    fail "nothing said about the archive"
fi
run_stop term
[ "$run_status" -eq 0 ] || fail "the first run ended with $run_status"
[ "$(grep -c -F "$notice" "$run_log")" -eq 1 ] || fail "the archive's fate was not said once"
grep -q -F "was renamed Tn.dat.bad." "$run_log" || fail "the word does not name Tn.dat.bad"
cmp -s "$work/noise.dat" "$bin/Tn.dat.bad" || fail "Tn.dat.bad is not the damaged file"
is_archive "$bin/Tn.dat" || fail "Tn.dat is no archive"
cp "$run_log" "$work/first.log"

# ---- Without a display: the log says it, and nothing waits.
saved_display=$DISPLAY
unset DISPLAY
run_start "$work/noise.dat" -nosound
export DISPLAY=$saved_display
await_line "$notice" || fail "nothing said about the archive without a display"
await_line "Pregame: shown" || fail "no pregame without a display"
run_stop term
[ "$run_status" -eq 0 ] || fail "the second run ended with $run_status"
[ "$(grep -c -F "$notice" "$run_log")" -eq 1 ] || fail "the archive's fate was not said once without a display"
grep -q -F "was renamed Tn.dat.bad2." "$run_log" || fail "the word does not name Tn.dat.bad2"
cmp -s "$work/noise.dat" "$bin/Tn.dat.bad" || fail "the first Tn.dat.bad did not stay"
cmp -s "$work/noise.dat" "$bin/Tn.dat.bad2" || fail "Tn.dat.bad2 is not the damaged file"
is_archive "$bin/Tn.dat" || fail "Tn.dat is no archive after the second run"

if [ "$failures" -ne 0 ]; then cat "$work/first.log" "$run_log"; exit 1; fi
echo "damaged archive: ok"
