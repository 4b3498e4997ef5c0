#!/bin/bash
# hudbench headless, its printed output checked: in the chat window, /wiki prints the one percent-encoded
# address, and a script injects a chat line, switches to the whisper tab with Shift and the quote key, types
# a name and a line and sends it (the line the server gets is recorded); the skill bar's picture is written;
# walking keys give their moves with their times; the gold controls', the weapon bar's and the crowd's name
# tags' pictures are written; the party window's frames by map and its invitations, and the redirect dialog
# of a member; the merchant window's tabard designer bought as it stands and a craft of the smallest stack.
#   hudbench_test.sh HUDBENCH ART_ARCHIVE
set -euo pipefail
trap 'echo "hudbench_test.sh: the check at line $LINENO failed" >&2' ERR
tool="$1"
art="$2"
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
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

# Walking: forward held for two frames, then strafing right with left pressed over it; each request with
# its time on the game clock.
cat > keys.txt <<'END'
walk down 173
walk frame 16
walk up 173
walk frame 16
walk down 146
walk down 145
walk frame 16
walk up 145
walk frame 16
END
expected="$(cat <<'END'
at 16 call CharCliControlledSetDirection 0.000 1.000
at 16 call CharCliControlledWalkDirection 0.000 1.000 768 1 0 1
at 16 call GmCamSetMode 4 1
at 32 call CharCliControlledStop
at 32 call GmCamSetMode 4 0
at 48 call CharCliControlledSetDirection 0.000 1.000
at 48 call CharCliControlledWalkDirection -1.000 0.000 768 0 -1 1
at 48 call GmCamSetMode 4 1
at 64 call CharCliControlledWalkDirection 1.000 0.000 768 0 1 1
END
)"
test "$("$tool" walk --art "$art" --script keys.txt 2> /dev/null)" = "$expected"

"$tool" gold --art "$art" --out gold.bmp 2> /dev/null | grep -qx 'picture gold.bmp'
test -s gold.bmp
# Name tags over a crowd of 30, a damage number and a speech bubble: the picture is written.
"$tool" agenttext --art "$art" --agents 30 --out tags.bmp 2> /dev/null | grep -qx 'picture tags.bmp'
test -s tags.bmp

# The weapon bar: choosing set 2 sends one request; the picture is written.
out="$("$tool" weaponbar --art "$art" --out weapons.bmp 2> /dev/null)"
grep -qx 'call CharCliSendEquipSetSelect 2' <<< "$out"
grep -qx 'picture weapons.bmp' <<< "$out"
test -s weapons.bmp
# The party window by its frame name: in a game its body is the roster (a player who left goes, a henchman
# comes); in an outpost two invitations within a second send one; a member's redirect dialog has no button.
cat > game.txt <<'END'
state map=game members=1,2 row=1:8:8
msg UI_MSG_PARTY_MEMBER_ADDED party=0 agent=33
msg UI_MSG_PARTY_PLAYER_LEFT party=0 player=2
END
expected="$(cat <<'END'
89 shown title "Party"
  0 shown
    0 shown
      0 shown
        0 shown
          1 shown
            0 shown
            2 hidden
        1 shown
          33 shown
            0 shown
        3 shown
        4 shown
        7 hidden
          0 shown
          1 shown
        8 hidden
          0 shown
          1 shown
END
)"
test "$("$tool" panel Party --art "$art" --texts kit --script game.txt --tree 1 2> /dev/null)" = "$expected"
cat > outpost.txt <<'END'
state members=1,2 leader=1 me=1 row=1:8:8
click Party/1/8/2
type Ann
click Party/1/8/1
tick 0.5
click Party/1/8/1
tick 0.6
click Party/1/8/1
END
expected="$(printf 'call PartyCliInviteName Ann\ncall PartyCliInviteName Ann')"
test "$("$tool" panel Party --art "$art" --script outpost.txt 2> /dev/null)" = "$expected"
printf 'state leader=0\n' > member.txt
expected="$(printf '90 shown\n  0 hidden\n  1 shown text "Your leader may redirect the party."')"
test "$("$tool" panel DlgRedirect --art "$art" --texts kit --script member.txt --tree 1 2> /dev/null)" = "$expected"
# The party search: two listings, the first of category 0 selected; the leader without a listing asks it to
# join up, which publishes the own listing with it; the picture is written.
printf 'state listing=7:1:2:0 listing=8:0:1:0 leader=1 me=1 members=1 row=1:8:8\nclick PartySearch/5\n' > search.txt
expected="$(printf 'call PartyCliSearchSendText 1 "" 8\npicture search.bmp')"
test "$("$tool" panel PartySearch --art "$art" --script search.txt --out search.bmp 2> /dev/null)" = "$expected"
test -s search.bmp
# The observer's match browser: two games in two groups; the first game of the lowest group is selected and
# Observe asks to observe it; the picture is written.
printf 'state game=30:2:0:4:75 game=40:9:0:6:75\nmsg UI_MSG_OBSERVE_MATCHES_CHANGED\nclick ObserveSelect/4\n' > games.txt
expected="$(printf 'call MissionCliObserveRefresh\ncall MissionCliObserveRequest 40\npicture observe.bmp')"
test "$("$tool" panel ObserveSelect --art "$art" --script games.txt --out observe.bmp 2> /dev/null)" = "$expected"
test -s observe.bmp
# The kit's scripts of the guild window and the score chart: each picture is written.
scripts="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools/hudbench/scripts" && pwd)"
test "$("$tool" panel Guild --art "$art" --script "$scripts/guild.txt" --out guild.bmp 2> /dev/null)" = "picture guild.bmp"
test -s guild.bmp
test "$("$tool" panel ScoreChart --art "$art" --script "$scripts/match.txt" --out chart.bmp 2> /dev/null)" = \
    "picture chart.bmp"
test -s chart.bmp
# The map view panned across world 1: chunks load as they come into view and are dropped ten seconds after
# they left it; the last tick's picture is written.
"$tool" mapview --world 1 --ticks 30 --out map.bmp > mapview.txt 2> /dev/null
grep -q '^tick [0-9]* load ' mapview.txt
grep -q '^tick [0-9]* evict ' mapview.txt
grep -q '^cached [0-9]* loaded [0-9]*$' mapview.txt
test -s map.bmp
# The friends window's and three heroes' commanders' pictures.
printf 'state friend=1:1:Zed friend=3:0:Yan\ntick 0.1\n' > friends.txt
"$tool" friends --art "$art" --script friends.txt --out friends.bmp 2> /dev/null | grep -x 'picture friends.bmp' > /dev/null
test -s friends.bmp
"$tool" commander --heroes 3 --art "$art" --out cmd.bmp 2> /dev/null | grep -x 'picture cmd.bmp' > /dev/null
test -s cmd.bmp
# The trade window on the real trade client: an item offered and confirmed, the offer submitted, the
# partner's offer, Accept, the server completing the trade; both chat lines and the picture of the open window.
cat > trade.txt <<'END'
trade offer 3
trade done
trade click modify
trade done
trade partner 7:1 gold=500
out trade.bmp
trade click accept
trade done
trade complete
END
"$tool" trade --art "$art" --script trade.txt 2> /dev/null > trade.out
grep -x 'trade pending "3 0" state 1' trade.out > /dev/null
grep -x 'trade pending "7" state 2' trade.out > /dev/null
grep -x 'trade pending "" state 0 closed' trade.out > /dev/null
grep -x 'call CommCliWriteChannel 10 1100' trade.out > /dev/null
grep -x 'call CommCliWriteChannel 10 1101' trade.out > /dev/null
test -s trade.bmp
# The book's and the tournament window's own modes open their panels.
"$tool" book --art "$art" --out book.bmp 2> /dev/null | grep -qx 'picture book.bmp'
test -s book.bmp

# The merchant window: the tabard designer of the sample script with its picture, then a crafter whose item
# takes 18 of element 13 (formula 2) and 100 gold, the player carrying 20.
"$tool" vendor --art "$art" --script "$repo/tools/hudbench/scripts/tabard.txt" --out tabard.bmp 2> /dev/null > tabard.out
grep -x 'vendor tabs 1 shown 0' tabard.out > /dev/null
grep -x 'call CharCliSendGuildTabard 5000 .*' tabard.out > /dev/null
test -s tabard.bmp
cat > craft.txt <<'END'
vendor item 10 type=11 element=13 quantity=20 bag=1
vendor item 50 formula=2 multiplier=1
vendor page 1 ids=50
vendor page 3 ids=50
vendor tab 1
vendor press 0
vendor done 3
vendor press 1
END
"$tool" vendor --art "$art" --script craft.txt 2> /dev/null > craft.out
grep -x 'vendor tabs 2 shown 1' craft.out > /dev/null
grep -x 'call CharCliTransactItems 3 100 \[10x0\] 0 \[50x1\]' craft.out > /dev/null
grep -x 'vendor tabs 0 shown -1 closed' craft.out > /dev/null
# The merchant and trainer of the sample script: six tabs; the dagger bought twice for 50, the second refused.
"$tool" vendor --art "$art" --script "$repo/tools/hudbench/scripts/vendor.txt" --out vendor.bmp 2> /dev/null > vendor.out
grep -x 'vendor tabs 6 shown 0' vendor.out > /dev/null
test "$(grep -cx 'call CharCliTransactItems 1 50 \[\] 0 \[301x1\]' vendor.out)" = 2
grep -x 'picture vendor.bmp' vendor.out > /dev/null
test -s vendor.bmp

# The skills window, the NPC window and the performance line by their own words: the skills window's
# picture is written; the NPC window sends the first answer once; the performance line runs its graph.
"$tool" deck --art "$art" --out deck.bmp 2> /dev/null | grep -x 'picture deck.bmp' > /dev/null
test -s deck.bmp
cat > npc.txt <<'END'
msg UI_MSG_NPC_DIALOG_CHANGED kind=0 text="Trade" answer=0x51 extra=0
msg UI_MSG_NPC_DIALOG_CHANGED kind=12 text="Accept" answer=0x53 extra=0
click NPCInteract/2/0/0/1
click NPCInteract/2/0/0/1
END
test "$("$tool" npc --art "$art" --script npc.txt 2> /dev/null)" = "call CharCliSendDialogAnswer 0x51"
test "$("$tool" --perf --art "$art" 2> /dev/null)" = "perf displays 1 graph on"
echo "hudbench: ok"
