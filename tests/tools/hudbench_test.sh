#!/bin/bash
# hudbench headless, its printed output checked: the chat window's /wiki command prints the one
# percent-encoded address; a script injects a chat line and a tab change, types into the whisper tab and
# sends (the line the server gets is recorded); the skill bar's picture is written.
set -euo pipefail
tool="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir"

"$tool" chat --type '/wiki foo bar' 2> /dev/null | grep -qx 'url http://wiki.tarnhollow.com/wiki/?search=foo+bar'

cat > chat.txt <<'END'
# a whisper to a player named in the chat log
msg UI_MSG_CHAT_MESSAGE_NAMED channel=0 name=Ann text="hi there"
key 3 shift char="
type Ann
key 22
type hello
key 20
END
expected="$(cat <<'END'
call ChatEditAddHistory "hello"
call CommCliSendChat ""Ann,hello" 0
END
)"
test "$("$tool" chat --script chat.txt 2> /dev/null)" = "$expected"

"$tool" skillbar --out bar.bmp 2> /dev/null | grep -qx 'picture bar.bmp'
test -s bar.bmp
echo "hudbench: ok"
