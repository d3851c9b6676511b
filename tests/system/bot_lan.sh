#!/bin/bash
# Computer players as players meet them, on a LAN of network namespaces made
# by this test, every window on one virtual display, clicks and keys from
# xdotool. The game runs as net_probe (the game plus a report of its screens
# and of where its objects are drawn).
#
#  - hosting alone with one computer at "Hard" is a real match: the host's
#    player stands still and the computer wins it
#  - the host adds a computer at the default level and one at "Hard"; a third
#    comes and is taken off again with "Remove computer"
#  - a client joins from the join list; every players list shows the host,
#    both computers with their level and the client, in the host's order;
#    now "Remove computer" takes nothing off and, with four places taken,
#    "Add computer" adds nothing
#  - "Start game": on the client's screen the computers' characters move and
#    vegetables fly (thrown at 600 px/s, faster than anyone walks)
#  - Escape twice on the client brings it back to the menu while the host and the
#    computers play on
#
# Env: BUILD (build dir with net_probe and res/), SRC (source root).
set -u
: "${BUILD:?BUILD must name the build directory}"
SRC=${SRC:-$(cd "$(dirname "$0")/../.." && pwd)}
PROBE=$BUILD/net_probe
LAN_TEST=bot_lan
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T

# Where the host's players screen has its controls.
ADD="410 446"; REMOVE="548 446"; START="115 446"; NORMAL="255 406"; HARD="336 406"

# True when object I is drawn in LOG at two places at least D pixels apart.
moved() {
  grep -aE "^[0-9]+ obj $2 " "$1" | awk -v d="$3" '
    { if (n++ == 0) { x0 = $4; y0 = $5 } else if (($4 - x0) ^ 2 + ($5 - y0) ^ 2 >= d * d) { found = 1; exit } }
    END { exit !found }'
}
# True when a vegetable (an object past the four players) is drawn 24 px or
# more further the same way in two reports running, three frames apart
# each: a throw flies 600 px/s (29 px in three frames); a carried one goes
# at most 400 px/s, and one put back home after being eaten jumps only once.
flew() {
  grep -aE '^[0-9]+ obj ([4-9]|[1-4][0-9]) ' "$1" | awk '
    { f = $1; i = $3; x = $4; d = 0
      if ((i in fx) && f - fx[i] == 3) d = x - px[i] >= 24 ? 1 : px[i] - x >= 24 ? -1 : 0
      if (d != 0 && d == dir[i]) { found = 1; exit }
      dir[i] = d; fx[i] = f; px[i] = x }
    END { exit !found }'
}

lan_up 3

# ---- alone with a computer (machine 3, played out while the rest runs)
lan_run 3 "$T/solo.log" "$PROBE" Solo
SOLO_PID=$LAST_PID
WS=$(lan_window "$SOLO_PID" 2) || lan_fail "no window for Solo"
lan_click "$WS" 320 86
lan_expect "$T/solo.log" 'players: Solo$' 10 "Solo hosts"
lan_click "$WS" $HARD
lan_click "$WS" $ADD
lan_expect "$T/solo.log" 'players: Solo\|Computer 1 \(Hard\)$' 10 "Solo's computer"
lan_click "$WS" $START
lan_expect "$T/solo.log" '^Started game as player 0$' 10 "Solo's start"
sleep 2
grep -q 'winner:' "$T/solo.log" && lan_fail "Solo's match ended at once"

# ---- the host, two computers, and a third one taken off again
lan_host "$PROBE" Host
lan_click "$WH" $ADD
lan_expect "$T/host.log" 'players: Host\|Computer 1 \(Normal\)$' 10 "a computer at the default level"
lan_click "$WH" $HARD
lan_click "$WH" $ADD
lan_expect "$T/host.log" 'players: Host\|Computer 1 \(Normal\)\|Computer 2 \(Hard\)$' 10 "a computer at Hard"
lan_click "$WH" $NORMAL
lan_click "$WH" $ADD
lan_expect "$T/host.log" 'players: Host\|Computer 1 \(Normal\)\|Computer 2 \(Hard\)\|Computer 3 \(Normal\)$' 10 \
  "a third computer"
lan_click "$WH" $REMOVE
lan_expect "$T/host.log" 'players: Host\|Computer 1 \(Normal\)\|Computer 2 \(Hard\)$' 10 "the third computer taken off"

# ---- Ann joins from the list
lan_run 2 "$T/ann.log" "$PROBE" Ann
ANN_PID=$LAST_PID
WA=$(lan_window "$ANN_PID" 1) || lan_fail "no window for Ann"
lan_click "$WA" 320 126 # "Join game"
lan_expect "$T/ann.log" "games: [0-9]+: Host's game$" 10 "the host's game in Ann's join list"
lan_click "$WA" 100 72  # the line
lan_click "$WA" 100 446 # "Join"
lan_expect "$T/ann.log" 'players: Ann\|Computer 2 \(Hard\)\|Computer 1 \(Normal\)\|Host$' 10 "Ann's players list"
lan_expect "$T/host.log" 'players: Host\|Computer 1 \(Normal\)\|Computer 2 \(Hard\)\|Ann$' 10 "the host's players list"

# Another machine knows the computers now, and the four places are taken.
lan_click "$WH" $REMOVE
lan_click "$WH" $ADD
sleep 1
[ "$(lan_last "$T/host.log" players)" = "Host|Computer 1 (Normal)|Computer 2 (Hard)|Ann" ] ||
  lan_fail "the host's list changed: $(lan_last "$T/host.log" players)"
[ "$(lan_last "$T/ann.log" players)" = "Ann|Computer 2 (Hard)|Computer 1 (Normal)|Host" ] ||
  lan_fail "Ann's list changed: $(lan_last "$T/ann.log" players)"

# ---- the match
lan_click "$WH" $START
lan_expect "$T/host.log" '^Started game as player 0$' 10 "the host's start"
lan_expect "$T/ann.log" '^Started game as player 3$' 10 "Ann's start"
for _ in $(seq 60); do moved "$T/ann.log" 1 64 && moved "$T/ann.log" 2 64 && break; sleep 0.5; done
moved "$T/ann.log" 1 64 || lan_fail "Computer 1 never moved on Ann's screen"
moved "$T/ann.log" 2 64 || lan_fail "Computer 2 never moved on Ann's screen"
for _ in $(seq 120); do flew "$T/ann.log" && break; sleep 0.5; done
flew "$T/ann.log" || lan_fail "no vegetable flew on Ann's screen"
[ "$(lan_last "$T/host.log" state)" = 7 ] || lan_fail "the match ended before Ann left"

# ---- Ann leaves with Escape; the host and the computers play on
from_host=$(lan_lines "$T/host.log")
from_ann=$(lan_lines "$T/ann.log")
lan_key "$WA" Escape Escape
for _ in $(seq 50); do lan_wait "$T/ann.log" '^1 state: 0$' 1 "$from_ann" && break; done
lan_wait "$T/ann.log" '^1 state: 0$' 1 "$from_ann" || lan_fail "Escape did not bring Ann back to the menu"
sleep 2
tail -n "+$((from_host + 1))" "$T/host.log" >"$T/after.txt"
moved "$T/after.txt" 1 32 || moved "$T/after.txt" 2 32 || lan_fail "the computers stopped when Ann left"
[ "$(lan_last "$T/host.log" state)" = 7 ] || lan_fail "the host left the match"
kill -0 "$HOST_PID" || lan_fail "the host died"

# ---- Solo's match: the computer is the last one standing
lan_expect "$T/solo.log" 'winner: Computer 1 \(Zindle, Hard\) has won!$' 150 "the computer's win over Solo"
echo "bot_lan: ok"
