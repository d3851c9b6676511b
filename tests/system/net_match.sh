#!/bin/bash
# Playing a match over the LAN as players do, on network namespaces made by
# this test, every window on one virtual display, keys from xdotool. The game
# runs as net_probe (the game plus a report of its screens and of where its
# objects are drawn).
#
#  - hosting alone and pressing "Start game" shows "Solo (Vorp) has won!" at once
#  - a host and two clients start a match; an arrow key held in one client's
#    window moves that player on the host's screen and on the other client's,
#    and letting it go stops it
#  - Escape in a client asks first; Enter then brings it back to the menu in
#    a fresh process while the others play on
#
# Env: BUILD (build dir with net_probe and res/), SRC (source root).
set -u
: "${BUILD:?BUILD must name the build directory}"
SRC=${SRC:-$(cd "$(dirname "$0")/../.." && pwd)}
PROBE=$BUILD/net_probe
LAN_TEST=net_match
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T

lan_up 4

# ---- alone: the match ends in its first step with the host as the winner
lan_run 4 "$T/solo.log" "$PROBE" Solo
WS=$(lan_window "$LAST_PID" 3) || lan_fail "no window for Solo"
lan_click "$WS" 320 86
lan_expect "$T/solo.log" 'players: Solo$' 10 "Solo hosts"
lan_click "$WS" 115 446
lan_expect "$T/solo.log" '^Started game as player 0$' 10 "Solo's start"
lan_expect "$T/solo.log" 'winner: Solo \(Vorp\) has won!$' 10 "the lone host's win"
kill -9 "$LAST_PID"

# ---- a host and two clients
lan_host "$PROBE" Host
join() { # machine slot name
  lan_join_typed "$1" "$2" "$3" "$(lan_ip 1)"
  lan_expect "$T/$3.log" "players: $3\|" 10 "$3 joins"
}
join 2 1 Ann
WA=$LAST_W
ANN_PID=$LAST_PID
join 3 2 Bob
WB=$LAST_W
BOB_PID=$LAST_PID
lan_click "$WH" 115 446
lan_expect "$T/host.log" '^Started game as player 0$' 10 "the host's start"
lan_expect "$T/Ann.log" '^Started game as player 1$' 10 "Ann's start"
lan_expect "$T/Bob.log" '^Started game as player 2$' 10 "Bob's start"
lan_expect "$T/Ann.log" 'own: [0-9]+$' 10 "Ann's own object"
ANN=$(lan_last "$T/Ann.log" own)

# ---- Ann holds an arrow key: her player walks on every screen, then stops
# walk KEY: holds the key 1.5 s in Ann's window; true when the host drew her elsewhere.
walk() {
  start_bob=$(lan_settled "$T/Bob.log" "$ANN") || lan_fail "Ann's player never stood still on Bob's screen"
  start_host=$(lan_settled "$T/host.log" "$ANN") || lan_fail "Ann's player never stood still on the host"
  lan_focus "$WA"
  xdotool keydown "$1"
  sleep 1.5
  moving_host=$(lan_pos "$T/host.log" "$ANN")
  moving_bob=$(lan_pos "$T/Bob.log" "$ANN")
  xdotool keyup "$1"
  [ "$moving_host" != "$start_host" ]
}
# A wall may stand on one side: the other way is tried too.
walk Right || walk Left || lan_fail "Ann's arrow keys did not move her on the host ($start_host)"
[ "$moving_bob" != "$start_bob" ] || lan_fail "Bob did not see Ann move ($start_bob)"
stop_host=$(lan_settled "$T/host.log" "$ANN") || lan_fail "Ann kept walking on the host after the key went up"
sleep 1
[ "$(lan_pos "$T/host.log" "$ANN")" = "$stop_host" ] || lan_fail "Ann moves on the host without a key"
[ "$(lan_pos "$T/Bob.log" "$ANN")" = "$stop_host" ] || lan_fail "Bob draws Ann elsewhere than the host: $(lan_pos "$T/Bob.log" "$ANN") vs $stop_host"

# ---- Escape and Enter in Bob's window: Bob is back at the menu, the others play on
lan_key "$WB" Escape
lan_expect "$T/Bob.log" 'view: [01] -?[0-9]+ 1 ' 10 "Bob's leave box"
from=$(lan_lines "$T/Bob.log")
lan_key "$WB" Return
for _ in $(seq 50); do lan_wait "$T/Bob.log" '^1 state: 0$' 1 "$from" && break; done
lan_wait "$T/Bob.log" '^1 state: 0$' 1 "$from" || lan_fail "Enter in the leave box did not bring Bob back to the menu"
[ "$(tr '\0' ' ' <"/proc/$BOB_PID/cmdline")" = "net_probe Bob " ] || lan_fail "Bob's restart lost his name"
# Ann walks on: the host still runs her player (Bob's log has ended, so
# only the host's position is compared).
walk_on() {
  start_host=$(lan_settled "$T/host.log" "$ANN") || lan_fail "Ann's player never stood still on the host"
  lan_focus "$WA"
  xdotool keydown "$1"
  sleep 1.5
  xdotool keyup "$1"
  sleep 0.3
  [ "$(lan_pos "$T/host.log" "$ANN")" != "$start_host" ]
}
walk_on Left || walk_on Right || lan_fail "the match stopped when Bob left"
[ "$(lan_last "$T/host.log" state)" = 7 ] || lan_fail "the host left the match"
[ "$(lan_last "$T/Ann.log" popup)" = 0 ] || lan_fail "Ann lost her connection when Bob left"
kill -0 "$HOST_PID" "$ANN_PID" || lan_fail "a game died"
echo "net_match: ok"
