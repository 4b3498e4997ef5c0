#!/usr/bin/env bash
# The MP3 vectors the decoder is checked with: signals made with sox, encoded with lame (no tag frame), and
# copies of some that the decoder must take apart. Names: SIGNAL RATE _ KBPS _ MODE .mp3, with the signal
# s (two sweeps, one a channel), n (white noise) or c (clicks: a square wave, so that lame switches to short
# blocks), the rate in kHz (8, 11, 12, 16, 22, 24, 32, 44, 48), the bit rate (v2: variable, -V 2) and the
# channel mode (j joint, s simple stereo, m mono, p joint with CRC).
#   every rate, mono and joint stereo (0.5 s); at 44.1 kHz also 32, 128 and 320 kbit/s, simple stereo,
#   CRC, variable bit rate, noise and clicks; clicks at 22.05 and 8 kHz;
#   l44_320_j, l44_128_j, l22_64_j: 10 s, for the stream test and the benchmark;
#   is_*: joint-stereo frames with the intensity bit set as well (mp3vec intensity);
#   amp44_128_j: the "AMP" header (trims 1105 and 2210) in front of s44_128_j;
#   junk4096_44 and junk4097_44: 4096 and 4097 bytes without a sync in front of s44_128_j;
#   trunc44_128_j: s44_128_j cut 300 bytes before its end;
#   rate44_48: s44_128_j followed by twenty silent 48 kHz frames (header, then zeros: no byte of them can
#   pass for a 44.1 kHz frame's sync);
#   seeds.txt: the short vectors' paths, separated by commas, for the decoder's fuzzer.
# Usage: vectors.sh MP3VEC FOLDER
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 MP3VEC FOLDER" >&2; exit 2; }
mp3vec=$1
out=$2
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# signal rate-in-Hz channels seconds -> wav
make_wav() {
    local signal=$1 rate=$2 channels=$3 seconds=$4 wav=$5 top=$(($2 * 2 / 5))
    case $signal in
    s)
        if [ "$channels" = 2 ]; then
            sox -R -n -r "$rate" -c 2 -b 16 "$wav" synth "$seconds" sine 60-"$top" sine "$top"-80 gain -4
        else
            sox -R -n -r "$rate" -c 1 -b 16 "$wav" synth "$seconds" sine 60-"$top" gain -4
        fi
        ;;
    n) sox -R -n -r "$rate" -c "$channels" -b 16 "$wav" synth "$seconds" whitenoise gain -8 ;;
    c) sox -R -n -r "$rate" -c "$channels" -b 16 "$wav" synth "$seconds" square 7 gain -9 ;;
    esac
}

# name signal rate-in-Hz kbps mode seconds
encode() {
    local name=$1 signal=$2 rate=$3 kbps=$4 mode=$5 seconds=$6 channels=2 args=()
    [ "$mode" = m ] && channels=1
    make_wav "$signal" "$rate" "$channels" "$seconds" "$tmp/$name.wav"
    case $mode in
    p) args=(-m j -p) ;;
    *) args=(-m "$mode") ;;
    esac
    if [ "$kbps" = v2 ]; then
        args+=(-V 2)
    else
        args+=(--cbr -b "$kbps")
    fi
    lame --quiet -t --noreplaygain --resample "$(awk "BEGIN { print $rate / 1000 }")" "${args[@]}" \
        "$tmp/$name.wav" "$out/$name.mp3"
}

# Every rate at a bit rate its version has, mono and joint stereo.
for row in "8000 8 32" "11025 11 32" "12000 12 32" "16000 16 48" "22050 22 64" "24000 24 64" "32000 32 96" \
           "44100 44 128" "48000 48 128"; do
    read -r rate tag kbps <<<"$row"
    encode "s${tag}_${kbps}_j" s "$rate" "$kbps" j 0.5
    encode "s${tag}_${kbps}_m" s "$rate" "$kbps" m 0.5
done
encode s44_32_j s 44100 32 j 0.5
encode s44_320_j s 44100 320 j 0.5
encode s44_128_s s 44100 128 s 0.5
encode s44_128_p s 44100 128 p 0.5
encode s44_v2_j s 44100 v2 j 0.5
encode n44_128_j n 44100 128 j 0.5
encode c44_128_j c 44100 128 j 0.5
encode c22_64_j c 22050 64 j 0.5
encode c8_32_j c 8000 32 j 0.5
encode l44_320_j s 44100 320 j 10
encode l44_128_j s 44100 128 j 10
encode l22_64_j s 22050 64 j 10

for name in s44_320_j n44_128_j c44_128_j s22_64_j; do
    "$mp3vec" intensity "$out/$name.mp3" "$out/is_$name.mp3"
done

base=$out/s44_128_j.mp3
# 1105 = 0x451, 2210 = 0x8a2, little-endian.
{
    printf 'AMP\x51\x04\x00\x00\xa2\x08\x00\x00'
    cat "$base"
} >"$out/amp44_128_j.mp3"
for n in 4096 4097; do
    {
        head -c "$n" /dev/zero | tr '\0' 'J'
        cat "$base"
    } >"$out/junk${n}_44.mp3"
done
size=$(stat -c %s "$base")
head -c $((size - 300)) "$base" >"$out/trunc44_128_j.mp3"
{
    cat "$base"
    # 128 kbit/s at 48 kHz: 384 bytes a frame.
    for _ in $(seq 20); do
        printf '\xff\xfb\x94\x44'
        head -c 380 /dev/zero
    done
} >"$out/rate44_48.mp3"

# The fuzzer's seeds: every vector but the long ones.
seeds=()
for file in "$out"/*.mp3; do
    case $(basename "$file") in l*) ;; *) seeds+=("$file") ;; esac
done
(IFS=,; echo "${seeds[*]}") >"$out/seeds.txt"
