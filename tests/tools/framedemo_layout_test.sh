#!/bin/bash
# framedemo --form --print-layout: the Login form of a UTF-16 form file with its mark placed in 800 x 600
# (the right and bottom gaps kept, the list stretched) and in the design size 640 x 480.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
printf '[Login]\r\nDefSize=640,480\r\nName=20,40,200,24,LT\r\nOk=550,446,80,24,RB\r\nList=10,80,620,300,LRTB,100,50\r\n' |
    iconv -f ASCII -t UTF-16 > "$dir/forms.txt"
out="$(env -u DISPLAY "$tool" --form "$dir/forms.txt" --print-layout 800x600)"
test "$out" = "$(printf 'Login.Name 20,40 200x24\nLogin.Ok 710,566 80x24\nLogin.List 10,80 780x420')"
out="$(env -u DISPLAY "$tool" --form "$dir/forms.txt" --print-layout 640x480)"
grep -qx "Login.Ok 550,446 80x24" <<< "$out"
grep -qx "Login.List 10,80 620x300" <<< "$out"
if env -u DISPLAY "$tool" --form "$dir/none.txt" --print-layout 800x600 2>/dev/null; then exit 1; fi
echo "framedemo layout: ok"
