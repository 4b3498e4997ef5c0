#!/bin/bash
# hudbench headless, its printed output checked: in the chat window, /wiki prints the one percent-encoded
# address, and a script injects a chat line, switches to the whisper tab with Shift and the quote key, types
# a name and a line and sends it (the line the server gets is recorded); the skill bar's picture is written.
#   hudbench_test.sh HUDBENCH ART_ARCHIVE
set -euo pipefail
tool="$1"
art="$2"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

cat > chat.txt <<'END'
type /wiki foo bar
key 20
msg UI_MSG_CHAT_MESSAGE_NAMED channel=0 name=Ann text="hi there"
key 3 shift char="
type Ann
key 22
type hello
key 20
END
expected="$(cat <<'END'
call ChatEditAddHistory "/wiki foo bar"
url http://wiki.tarnhollow.com/wiki/?search=foo+bar
call ChatEditAddHistory "hello"
call CommCliSendChat ""Ann,hello" 0
END
)"
test "$("$tool" chat --art "$art" --script chat.txt 2> /dev/null)" = "$expected"

"$tool" skillbar --art "$art" --out bar.bmp 2> /dev/null | grep -x 'picture bar.bmp' > /dev/null
test -s bar.bmp
echo "hudbench: ok"
