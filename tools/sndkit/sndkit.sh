#!/usr/bin/env bash
# The sound kit: the sound system's sample content, written into a content folder (files named by decimal
# archive file id, as tnpeer_file serves them and the tests read them).
#   175192  the category init file: the game master's 23 distance categories and the music
#   175191  the reverb preset init file
#   the sounds the interface and the game view name, each an MP3 of a tone of its own (sox makes the
#   tone, lame encodes it at a constant bit rate without a tag frame), two ambient beds for the maps'
#   sound sources: 410001 (a low hum) and 410002 (a higher drone), and three music tracks 410101..410103
#   (330, 440 and 550 Hz); the agent view's impacts, gear, landing, swing and effect sounds 410200..410332
#   the sound scripts of scripts/*.txt, assembled by the sndscript program: the ambient scripts 410011 (the
#   hum, looping) and 410012 (the drone now and then), the reverb zone 410020 (the cave preset) and the area
#   music 410030 (one of the three tracks by the music state)
#   sndkit.txt  the kit's names and their file ids ("NAME ID" a line), which sndplay plays by name
# Usage: sndkit.sh [--no-mp3] SNDSCRIPT FOLDER. Without sox and lame (--no-mp3) no MP3 file is written.
set -euo pipefail

mp3=1
if [ "${1:-}" = --no-mp3 ]; then
    mp3=0
    shift
fi
[ $# -eq 2 ] || { echo "usage: $0 [--no-mp3] SNDSCRIPT FOLDER" >&2; exit 2; }
sndscript=$1
out=$2
here=$(dirname "$0")
mkdir -p "$out"

# The scripts: name and file id.
scripts=(
    "amb_hum 410011"
    "amb_drone 410012"
    "zone_cave 410020"
    "music_state 410030"
)
for row in "${scripts[@]}"; do
    read -r name id <<<"$row"
    "$sndscript" "$here/scripts/$name.txt" "$out/$id"
done
cat >"$out/sndkit.txt" <<'EOF'
pregame_ambience 96693
pregame_music 134812
hum 410001
drone 410002
music1 410101
music2 410102
music3 410103
amb_hum 410011
amb_drone 410012
zone_cave 410020
music_state 410030
EOF

# name, sound type, 3-D mode, minimum and maximum voices, reverb send (millibels), volume (millibels)
categories=(
    "default 0 0 4 8 -10000 0"
    "fires 0 1 2 4 -1200 -300"
    "watfall 0 1 2 4 -1200 -200"
    "shrine 0 1 1 2 -1500 -400"
    "skillb 1 1 4 8 -2000 0"
    "skills 1 1 4 8 -2000 0"
    "skillw 1 1 4 8 -2000 0"
    "axehit 1 1 3 6 -2500 0"
    "hamhit 1 1 3 6 -2500 0"
    "swohit 1 1 3 6 -2500 0"
    "arrhit 1 1 3 6 -2500 0"
    "maghit 1 1 3 6 -2500 0"
    "woosh 1 2 2 4 -3000 -200"
    "plyvoc 1 1 2 4 -2000 0"
    "monvoc 1 1 3 6 -2000 -100"
    "ambloop 0 1 4 8 -1000 -300"
    "ambone 0 1 2 6 -1000 -300"
    "feet 1 2 4 10 -3000 -400"
    "chamhit 1 1 2 4 -2500 0"
    "caxehit 1 1 2 4 -2500 0"
    "cmaghit 1 1 2 4 -2500 0"
    "carrhit 1 1 2 4 -2500 0"
    "speech 4 0 1 3 -10000 0"
    "music 3 0 1 2 -10000 0"
)
{
    for row in "${categories[@]}"; do
        read -r name type mode min max effects volume <<<"$row"
        printf '[%s]\nVolume=%s\nEffects=%s\nMinSounds=%s\nMaxSounds=%s\nSoundType=%s\n3DMode=%s\n\n' \
            "$name" "$volume" "$effects" "$min" "$max" "$type" "$mode"
    done
} >"$out/175192"

# Presets by position: 0 a plain room (the defaults), 1 a cave, 2 a hall, 3 the open forest.
cat >"$out/175191" <<'EOF'
[generic]

[cave]
RoomEffect=-1000
RoomEffectHF=0
DecayTime=2.91
DecayHFRatio=1.3
Reflections=-602
ReflectionsDelay=0.015
Reverb=-302
ReverbDelay=0.022
EnvironmentDiffusion=1.0

[hall]
RoomEffect=-1000
RoomEffectHF=-500
DecayTime=4.32
DecayHFRatio=0.59
Reflections=-789
ReflectionsDelay=0.02
Reverb=-289
ReverbDelay=0.03
ReflectionsPan=0,0,0
ReverbPan=0,0,0
EnvironmentDiffusion=1.0

[forest]
RoomEffect=-1000
RoomEffectHF=-3300
DecayTime=1.49
DecayHFRatio=0.54
Reflections=-2560
ReflectionsDelay=0.162
Reverb=-229
ReverbDelay=0.088
EnvironmentDiffusion=0.79
EOF

[ "$mp3" = 1 ] || exit 0

# id, channels, seconds, tone (sox synth arguments), bit rate (kbit/s)
sounds=(
    "91608 1 0.2 sine 740 64"  # an item equipped
    "91625 1 0.2 sine 590 64"  # an item taken off
    "96693 2 6 sine 110 128"   # the pregame's ambience
    "134812 2 8 sine 220 128"  # the pregame's music
    "134899 1 0.4 sine 660 64" # a trade request in the game view
    "175324 1 0.15 sine 880 64" # card highlight
    "175326 1 0.3 sine 990 64" # card fade-in
    "175328 1 0.1 square 1200 64" # a click
    "175330 1 0.4 sine 1320 64" # card choice
    "230194 1 0.5 sine 520 64" # the game view's pop-up
    "265625 1 1.2 sine 150 64" # death
    "265626 1 0.8 sine 330 64" # revival, and leaving the game view
    "410001 2 4 sine 70 128"   # ambient bed: a low hum
    "410002 2 4 triangle 180 128" # ambient bed: a higher drone
    "410101 2 8 sine 330 128"  # music1
    "410102 2 8 sine 440 128"  # music2
    "410103 2 8 sine 550 128"  # music3
)
# The agent view's sounds (410200 and up): impacts of classes 1..7 on the ten struck materials, the
# fallbacks of classes 8..14, the crowds of classes 2..5 and 7, the gear of two sides and four flags, the
# landing, the swing and the effect; short tones, each of its own pitch (a class's impacts share its
# tone: the material's copies are made below).
for cls in 1 2 3 4 5 6 7; do sounds+=("$((410200 + (cls - 1) * 10)) 1 0.12 square $((200 + cls * 60)) 64"); done
for cls in 8 9 10 11 12 13 14; do sounds+=("$((410280 + cls)) 1 0.12 triangle $((300 + cls * 40)) 64"); done
for cls in 2 3 4 5 7; do sounds+=("$((410300 + cls)) 1 0.6 sine $((120 + cls * 20)) 64"); done
for gear in 0 1 2 3 4 5 6 7; do sounds+=("$((410320 + gear)) 1 0.08 square $((1500 + gear * 90)) 64"); done
sounds+=("410330 1 0.2 sine 90 64" "410331 1 0.15 triangle 700 64" "410332 1 0.3 sine 1100 64")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for row in "${sounds[@]}"; do
    read -r id channels seconds shape frequency rate <<<"${row%%#*}"
    # -R: the same bytes on every run; no dither.
    sox -R -n -r 44100 -c "$channels" -b 16 "$work/$id.wav" synth "$seconds" "$shape" "$frequency" \
        fade 0.01 "$seconds" 0.05 vol 0.5
    lame -t --cbr -b "$rate" --quiet "$work/$id.wav" "$out/$id"
done
for cls in 1 2 3 4 5 6 7; do
    for bit in 1 2 3 4 5 6 7 8 9; do
        cp "$out/$((410200 + (cls - 1) * 10))" "$out/$((410200 + (cls - 1) * 10 + bit))"
    done
done
