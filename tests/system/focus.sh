#!/bin/bash
# A key held while the game's window loses the keyboard focus does not stay
# held: in a match over the LAN (a host and one client on network
# namespaces made by this test, every window on one virtual display), the
# client's player runs while an arrow key is down in its window; the focus
# moves to another window, the key comes up there, the focus comes back, and
# the player stands on the host's screen (also after a tap of the other
# arrow, which a key still held would undo). The game runs as net_probe (the
# game plus a report of its screens and of where its objects are drawn).
#
# Env: BUILD (build dir with net_probe and res/), SRC (source root).
set -u
: "${BUILD:?BUILD must name the build directory}"
SRC=${SRC:-$(cd "$(dirname "$0")/../.." && pwd)}
PROBE=$BUILD/net_probe
LAN_TEST=focus
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T
OTHER=""
focus_cleanup() {
  [ -n "$OTHER" ] && kill "$OTHER" 2>/dev/null
  lan_cleanup
}

lan_up 2
trap focus_cleanup EXIT

# ---- a host and one client in a match
lan_run 1 "$T/host.log" "$PROBE" Host
WH=$(lan_window "$LAST_PID" 0) || lan_fail "no host window"
lan_click "$WH" 320 86
lan_expect "$T/host.log" 'players: Host$' 10 "the host lists itself"
lan_join_typed 2 1 Ann "$(lan_ip 1)"
WA=$LAST_W
lan_expect "$T/Ann.log" "players: Ann\|" 10 "Ann joins"
lan_click "$WH" 115 446
lan_expect "$T/host.log" '^Started game as player 0$' 10 "the host's start"
lan_expect "$T/Ann.log" '^Started game as player 1$' 10 "Ann's start"
lan_expect "$T/Ann.log" 'own: [0-9]+$' 10 "Ann's own object"
ANN=$(lan_last "$T/Ann.log" own)

# The other window: a plain X client beside the game's windows.
xmessage -geometry 300x60+1320+1000 -name focusother "another window" >/dev/null 2>&1 &
OTHER=$!
X=""
for _ in $(seq 100); do X=$(xdotool search --onlyvisible --name '^focusother$' | head -1); [ -n "$X" ] && break; sleep 0.1; done
[ -n "$X" ] || lan_fail "no other window"

# run KEY: holds the key in Ann's window until the host draws her moving,
# then gives the focus to the other window and lets the key go there; true
# when she moved.
run() {
  start=$(lan_settled "$T/host.log" "$ANN") || lan_fail "Ann's player never stood still on the host"
  lan_focus "$WA"
  xdotool keydown "$1"
  sleep 1.5
  moved=$(lan_pos "$T/host.log" "$ANN")
  xdotool windowfocus --sync "$X" 2>/dev/null
  sleep 0.5
  xdotool keyup "$1"
  [ "$moved" != "$start" ]
}
# A wall may stand on one side: the other way is tried too.
if run Right; then back=Left; elif run Left; then back=Right; else
  lan_fail "Ann's arrow keys did not move her on the host ($start)"
fi
# Back in Ann's window she stands. Running into a wall would look the same,
# so she then goes the other way for a moment: with nothing else held she
# stops there, while a key still held would take her back.
sleep 1
lan_focus "$WA"
away=$(lan_settled "$T/host.log" "$ANN") || lan_fail "Ann keeps running on the host after her window lost the focus"
xdotool keydown "$back"
sleep 0.5
xdotool keyup "$back"
stop=$(lan_settled "$T/host.log" "$ANN") || lan_fail "Ann keeps running on the host after a tap of $back"
[ "$stop" != "$away" ] || lan_fail "after a tap of $back Ann is back at $away: the key let go while her window had no focus still holds"
sleep 1.5
[ "$(lan_pos "$T/host.log" "$ANN")" = "$stop" ] || lan_fail "Ann runs again without a key"
[ "$(lan_last "$T/host.log" state)" = 7 ] || lan_fail "the host left the match"
echo "focus: ok"
