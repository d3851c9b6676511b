#!/bin/bash
# Who is who, buttons that answer, watching and leaving, as players meet
# them: real game processes (net_probe: the game plus a report of what it
# shows) on a LAN of network namespaces made by this test, clicks and keys
# from xdotool, screenshots read back.
#
#  - the lone host's "Start game" is greyed and the list says why; "Remove
#    computer" with no computer is greyed and a click on it changes nothing;
#    with a computer both look as buttons that act
#  - host and client list the same character beside the same name, with the
#    same picture; with four places taken "Add computer" is greyed and does
#    nothing, and so is "Remove computer" once a client is in
#  - in the match every machine shows the names under the bars ("CPU" for
#    the computers)
#  - Escape opens "Leave the match?" over the running match; "Stay" goes back
#    to it with nothing lost, "Leave" goes back to the menus
#  - a client whose character is out (a test host sends its health as 0)
#    follows a living player within a second, says "You are out - watching
#    NAME", and Left/Right switch between the living players; a fifth
#    player (no character) is listed as watching and watches the same way
#
# Env: BUILD (build dir with net_probe, net_peer and res/), SRC (source root).
set -u
: "${BUILD:?BUILD must name the build directory}"
SRC=${SRC:-$(cd "$(dirname "$0")/../.." && pwd)}
PROBE=$BUILD/net_probe
PEER=$BUILD/net_peer
LAN_TEST=players_view
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T
fail() { lan_fail "$1"; }
. "$SRC/tests/helpers/shots.sh"

ADD="410 446"; REMOVE="548 446"; START="115 446"
PANE=221,221,205
# Darkest grey of a button's label: enabled text is near black, greyed text
# half way to white.
label_of() { # what x y w h
  darkest "$2" "$3" "$4" "$5"
}
enabled() { [ "$(label_of "$@")" -lt 70 ] || lan_fail "$1 is not drawn as a button that acts (darkest $(label_of "$@"))"; }
greyed() {
  local d
  d=$(label_of "$@")
  [ "$d" -ge 100 ] && [ "$d" -le 180 ] || lan_fail "$1 is not greyed (darkest $d)"
}
start_label() { echo "Start_game 90 440 75 13"; }
remove_label() { echo "Remove_computer 488 440 122 13"; }
add_label() { echo "Add_computer 362 440 98 13"; }
# unchanged LOG KEY: no new "KEY:" line in LOG for 2 s
unchanged() {
  local from
  from=$(lan_lines "$1")
  sleep 2
  ! tail -n "+$((from + 1))" "$1" | grep -aq " $2: " || lan_fail "$3"
}
# Mean colour of the picture on roster line I (the list's lines are 34 px apart).
picture() { convert "$T/shot.png" -crop "32x30+18+$((66 + 34 * $1))" +repage -scale 1x1\! -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info:; }
# row LOG NAME: the line NAME stands on in the last roster of LOG
row() { lan_last "$1" roster | tr '|' '\n' | grep -n "^$2=" | cut -d: -f1 | awk '{ print $1 - 1 }'; }
near() { # "r g b" "r g b": every channel within 12
  set -- $1 $2
  [ $(( ($1 - $4) ** 2 < 145 && ($2 - $5) ** 2 < 145 && ($3 - $6) ** 2 < 145 )) = 1 ]
}

lan_up 5

# ---- the host alone
lan_host "$PROBE" Host
lan_expect "$T/host.log" 'roster: Host=Vorp$' 10 "the host plays Vorp"
W=$WH
xdotool mousemove --window "$WH" 320 300
sleep 0.5
shot
cp "$T/shot.png" "$T/alone.png"
greyed $(start_label)
greyed $(remove_label)
enabled $(add_label)
d=$(darkest 50 104 260 20)
[ "$d" -ge 100 ] && [ "$d" -le 180 ] || lan_fail "no greyed hint under the host's line (darkest $d)"
lan_click "$WH" $REMOVE
unchanged "$T/host.log" players "\"Remove computer\" with no computer changed the list"

lan_click "$WH" $ADD
lan_expect "$T/host.log" 'roster: Host=Vorp\|Computer 1 \(Normal\)=Zindle$' 10 "the computer plays Zindle"
xdotool mousemove --window "$WH" 320 300
sleep 0.5
shot
enabled $(start_label)
enabled $(remove_label)
[ "$(darkest 50 138 260 20)" -ge 200 ] || lan_fail "the hint stays with a computer in"

# ---- a client: the same characters beside the same names, the same pictures
lan_join_typed 2 1 Ann "$(lan_ip 1)"
WA=$LAST_W
ANN_PID=$LAST_PID
lan_expect "$T/Ann.log" 'roster: Ann=Grottle\|Computer 1 \(Normal\)=Zindle\|Host=Vorp$' 10 "Ann's list"
lan_expect "$T/host.log" 'roster: Host=Vorp\|Computer 1 \(Normal\)=Zindle\|Ann=Grottle$' 10 "the host's list with Ann"
sleep 0.5
W=$WH; shot; cp "$T/shot.png" "$T/host_list.png"
W=$WA; shot; cp "$T/shot.png" "$T/ann_list.png"
greyed $(start_label) # a client never starts the match
for name in Host Ann "Computer 1 (Normal)"; do
  cp "$T/host_list.png" "$T/shot.png"; on_host=$(picture "$(row "$T/host.log" "$name")")
  cp "$T/ann_list.png" "$T/shot.png"; on_ann=$(picture "$(row "$T/Ann.log" "$name")")
  near "$on_host" "$on_ann" || lan_fail "$name's picture differs: $on_host on the host, $on_ann on Ann's screen"
  eval "pic_$(echo "$name" | tr -dc 'A-Za-z')=\"$on_host\""
done
near "$pic_Host" "$pic_Ann" && lan_fail "Vorp and Grottle look the same ($pic_Host)"

# ---- four places taken, a client in: "Add computer" and "Remove computer" cannot act
lan_click "$WH" $ADD
lan_expect "$T/host.log" 'roster: .*\|Computer 2 \(Normal\)=Drubnik$' 10 "the second computer plays Drubnik"
xdotool mousemove --window "$WH" 320 300
sleep 0.5
W=$WH; shot
greyed $(add_label)
greyed $(remove_label)
lan_click "$WH" $ADD
lan_click "$WH" $REMOVE
unchanged "$T/host.log" players "a click on a greyed button changed the host's list"

# ---- the match: names under the bars on every machine
lan_click "$WH" $START
lan_expect "$T/Ann.log" '^Started game as player 2$' 10 "Ann's start"
lan_expect "$T/host.log" 'bars: Host\|CPU\|Ann\|CPU$' 10 "the names under the host's bars"
lan_expect "$T/Ann.log" 'bars: Host\|CPU\|Ann\|CPU$' 10 "the names under Ann's bars"
sleep 0.5
W=$WA; shot
[ "$(darkest 2 18 30 18)" -lt 100 ] || lan_fail "no name tag under the first bar on Ann's screen"

# ---- Escape: the box over the running match; "Stay", then "Leave"
lan_key "$WA" Escape
lan_expect "$T/Ann.log" 'view: 0 -1 1 $' 10 "Ann's leave box"
sleep 0.5
shot
[ "$(pixel 160 175)" = $PANE ] || lan_fail "no box over Ann's match ($(pixel 160 175))"
from=$(lan_lines "$T/Ann.log")
sleep 1.5
tail -n "+$((from + 1))" "$T/Ann.log" | grep -aqE '^[0-9]+ obj [0-9]+ ' || lan_fail "Ann's match stopped behind the box"
lan_click "$WA" 365 291 # "Stay"
lan_expect "$T/Ann.log" 'view: 0 -1 0 $' 10 "\"Stay\" closes the box"
sleep 1
[ "$(lan_last "$T/Ann.log" state)" = 7 ] || lan_fail "\"Stay\" left the match"
[ "$(lan_last "$T/Ann.log" popup)" = 0 ] || lan_fail "a popup stayed after \"Stay\""
W=$WA; shot
[ "$(pixel 160 175)" != $PANE ] || lan_fail "the box is still drawn after \"Stay\""
lan_key "$WA" Escape
lan_expect "$T/Ann.log" 'view: 0 -1 1 $' 10 "Ann's leave box again"
from=$(lan_lines "$T/Ann.log")
lan_click "$WA" 279 291 # "Leave"
for _ in $(seq 50); do lan_wait "$T/Ann.log" '^1 state: 0$' 1 "$from" && break; done
lan_wait "$T/Ann.log" '^1 state: 0$' 1 "$from" || lan_fail "\"Leave\" did not bring Ann back to the menu"
[ "$(lan_last "$T/host.log" state)" = 7 ] || lan_fail "the host left the match when Ann did"
kill -9 "$HOST_PID" "$ANN_PID" 2>/dev/null

# ---- out of the match: a test host that knocks Bea's character out
lan_run 3 "$T/peer.log" "$PEER" host 60000 player:1:Bea player:0:Host player:2:Cy start:1 \
  world:22:400,400,300,0 "until:$T/dead" world:22:400,0,300,0 "until:$T/end"
sleep 0.5
lan_join_typed 4 2 Bea "$(lan_ip 3)"
WB=$LAST_W
lan_expect "$T/Bea.log" '^Started game as player 1$' 10 "Bea's start"
lan_expect "$T/Bea.log" 'bars: Host\|Bea\|Cy\|$' 10 "the names under Bea's bars"
lan_expect "$T/Bea.log" 'camera: 380 480$' 10 "Bea's camera on her own character"
touch "$T/dead"
lan_expect "$T/Bea.log" 'view: 1 0 0 You are out - watching Host   \(Left/Right: switch\)$' 2 \
  "Bea does not watch the leader within a second of being out"
lan_expect "$T/Bea.log" 'camera: 0 480$' 2 "Bea's camera on the leader"
sleep 0.3
W=$WB; shot
cp "$T/shot.png" "$T/out.png"
[ "$(darkest 200 460 240 14)" -lt 90 ] || lan_fail "no line at the bottom of Bea's screen"
lan_key "$WB" Right
lan_expect "$T/Bea.log" 'view: 1 2 0 You are out - watching Cy ' 5 "Right: the next living player"
lan_expect "$T/Bea.log" 'camera: 880 480$' 5 "Bea's camera on Cy"
lan_key "$WB" Left
lan_expect "$T/Bea.log" 'view: 1 0 0 You are out - watching Host ' 5 "Left: back to the host"
touch "$T/end"

# ---- a fifth player: no character, listed as watching, watches from the start
lan_run 5 "$T/peer5.log" "$PEER" host 30000 player:4:Eve player:0:Host start:4 world:22:400,0,300,0
sleep 0.5
lan_join_typed 4 3 Eve "$(lan_ip 5)"
lan_expect "$T/Eve.log" 'roster: Eve=-\|Host=Vorp$' 10 "Eve listed as watching"
lan_expect "$T/Eve.log" '^Started game as player 4$' 10 "Eve's start"
lan_expect "$T/Eve.log" 'view: 1 0 0 You are watching Host   \(Left/Right: switch\)$' 10 "Eve watches the leader"
[ -n "${SHOTS:-}" ] && mkdir -p "$SHOTS" && cp "$T"/alone.png "$T"/host_list.png "$T"/ann_list.png "$T"/out.png "$SHOTS"/
echo "players_view: ok"
