#!/bin/bash
# Hosting and joining as players do it, on a LAN of network namespaces made
# by this test (one machine per process), every window on one virtual
# display, driven with xdotool. The game runs as net_probe, which is the game
# itself plus a report of what its screens show (state, lists, popup).
#
#  - a host announces; a client lists it as "16796938: Host's game" and joins
#    from the list; one joins by typing the address with commas, one with
#    dots, a fifth player joins last; every players list is in the host's
#    order (each player first, then the others newest first, then later ones)
#  - "Start game" does nothing on a client; a second game hosting on the
#    same machine exits with status 1 and its message; typing 0.0.0.0 (what
#    a name that does not resolve reads as) on that machine is a failed join
#    and does not join its own hosted game
#  - raw peers send garbage (size 0, size 9999, a cut message, unknown types)
#    and nothing changes for the players
#  - "Start game": each process prints "Started game as player N" (0-4);
#    a machine on the join list drops the host's line once it stops
#    announcing
#  - a connection made after the start gets no answer
#  - killing the host shows every client "Lost connection to the host";
#    "OK" brings the menu back in a fresh process
#  - a fake host sends a client a list, a start, a world state with more
#    records than the client has objects, sounds and a winner out of range,
#    unknown types, then a size of 9999: the client stays up and shows the
#    lost connection
#
# Env: BUILD (build dir with net_probe, net_peer, res/), SRC (source root).
set -u
: "${BUILD:?BUILD must name the build directory}"
SRC=${SRC:-$(cd "$(dirname "$0")/../.." && pwd)}
PROBE=$BUILD/net_probe
PEER=$BUILD/net_peer
LAN_TEST=net_lobby
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T


lan_up 6
HOST_IP=$(lan_ip 1)
HOST_NUM=16796938 # 10.77.0.1 as the join list writes it

# ---- the host
lan_host "$PROBE" Host

# ---- Ann joins from the list
lan_run 2 "$T/ann.log" "$PROBE" Ann
WA=$(lan_window "$LAST_PID" 1) || lan_fail "no window for Ann"
ANN_PID=$LAST_PID
lan_click "$WA" 320 126 # "Join game"
lan_expect "$T/ann.log" "games: $HOST_NUM: Host's game$" 10 "the host's line in the join list"
lan_click "$WA" 100 72  # the line
lan_click "$WA" 100 446 # "Join"
lan_expect "$T/ann.log" 'players: Ann\|Host$' 10 "Ann's players list"

# ---- Bob types the address with commas, Cy with dots
lan_join_typed 3 2 Bob "${HOST_IP//./,}"
WB=$LAST_W; BOB_PID=$LAST_PID
lan_expect "$T/Bob.log" 'players: Bob\|Ann\|Host$' 10 "Bob's players list"
lan_join_typed 4 3 Cy "$HOST_IP"
lan_expect "$T/Cy.log" 'players: Cy\|Bob\|Ann\|Host$' 10 "Cy's players list"
lan_join_typed 5 4 Dee "$HOST_IP"
WD=$LAST_W; DEE_PID=$LAST_PID
lan_expect "$T/Dee.log" 'players: Dee\|Cy\|Bob\|Ann\|Host$' 10 "Dee's players list"
lan_expect "$T/host.log" 'players: Host\|Ann\|Bob\|Cy\|Dee$' 10 "the host's players list"
lan_expect "$T/ann.log" 'players: Ann\|Host\|Bob\|Cy\|Dee$' 10 "Ann's list after the others joined"
lan_expect "$T/Bob.log" 'players: Bob\|Ann\|Host\|Cy\|Dee$' 10 "Bob's list after the others joined"

# ---- "Start game" is the host's alone
lan_click "$WA" 115 446
sleep 1
[ "$(lan_last "$T/host.log" state)" = 6 ] || lan_fail "a client's \"Start game\" started the match"
grep -q Started "$T/ann.log" && lan_fail "a client's \"Start game\" started the match"

# ---- a second game hosting on the host's machine cannot listen: status 1
lan_run 1 "$T/second.log" "$PROBE" Second
W2=$(lan_window "$LAST_PID" 5) || lan_fail "no window for the second host"
SECOND_PID=$LAST_PID
lan_click "$W2" 320 86
for _ in $(seq 50); do kill -0 "$SECOND_PID" 2>/dev/null || break; sleep 0.1; done
wait "$SECOND_PID"
rc=$?
[ $rc = 1 ] || lan_fail "a host that cannot listen ended with status $rc"
grep -qx 'Server failed to open listening socket' "$T/second.log" || lan_fail "no listening failure message"

# ---- an address that reads as 0 (what a name that does not resolve gives)
# is a failed join, also on the machine that hosts: it must not reach the
# host's own game
lan_run 1 "$T/zero.log" "$PROBE" Zero
WZ=$(lan_window "$LAST_PID" 5) || lan_fail "no window for Zero"
ZERO_PID=$LAST_PID
lan_click "$WZ" 320 126 # "Join game"
lan_expect "$T/zero.log" 'state: 3$' 10 "Zero on the join list"
lan_click "$WZ" 585 446 # "Enter IP"
lan_expect "$T/zero.log" 'state: 4$' 10 "Zero on the address screen"
lan_type_checked "$WZ" "$T/zero.log" 0.0.0.0 || lan_fail "Zero cannot type the address"
lan_click "$WZ" 100 216 # "Join"
lan_expect "$T/zero.log" '^failed to join 0$' 10 "the failed join of address 0"
sleep 1
[ "$(lan_last "$T/zero.log" state)" = 4 ] || lan_fail "joining address 0 left the address screen"
[ "$(lan_last "$T/host.log" players)" = "Host|Ann|Bob|Cy|Dee" ] || lan_fail "address 0 joined the host's own game"
kill "$ZERO_PID"

# ---- garbage from raw peers; the host and its players carry on
# (from two machines: the host keeps at most two connections of one address
# waiting for their join request)
PEERS=()
run_peer() { # machine log bytes...
  local machine=$1 log=$2
  shift 2
  lan_run "$machine" "$T/$log.log" "$PEER" client "$HOST_IP" 1500 "$@"
  PEERS+=("$LAST_PID")
}
run_peer 6 size0 01000000
run_peer 5 size9999 01000f27aaaaaaaa
run_peer 6 cut 01004800000000004d616c
run_peer 5 unknown 09000400 070006000102 00000800aabbccdd
wait "${PEERS[@]}"
for p in size0 size9999; do grep -qx closed "$T/$p.log" || lan_fail "the host kept a connection that sent $p"; done
for p in cut unknown; do grep -qx open "$T/$p.log" || lan_fail "the host dropped a connection that sent $p"; done
kill -0 "$HOST_PID" 2>/dev/null || lan_fail "the host died of garbage"
[ "$(lan_last "$T/host.log" players)" = "Host|Ann|Bob|Cy|Dee" ] || lan_fail "garbage changed the host's list"
[ "$(lan_last "$T/Dee.log" players)" = "Dee|Cy|Bob|Ann|Host" ] || lan_fail "garbage changed Dee's list"

# ---- a watcher on the join list sees the host's game, and sees it go
# once the host stops announcing (the match starts)
lan_run 6 "$T/watch.log" "$PROBE" Watch
WW=$(lan_window "$LAST_PID" 5) || lan_fail "no window for the watcher"
WATCH_PID=$LAST_PID
lan_click "$WW" 320 126 # "Join game"
lan_expect "$T/watch.log" "games: $HOST_NUM: Host's game$" 10 "the host's line in the watcher's list"

# ---- the start: every player learns its number
lan_click "$WH" 115 446 # "Start game"
lan_expect "$T/watch.log" 'games: $' 10 "the host's line gone from the watcher's list after the start"
kill "$WATCH_PID"
n=0
for who in host ann Bob Cy Dee; do
  lan_expect "$T/$who.log" "^Started game as player $n$" 10 "$who's start line"
  lan_expect "$T/$who.log" 'state: 7$' 10 "$who in the match"
  n=$((n + 1))
done

# The fifth player has no character but sees the others.
lan_expect "$T/Dee.log" ' obj [0-9]+ ' 10 "the fifth player sees the match"

# ---- after the start nobody is answered
lan_run 6 "$T/late.log" "$PEER" client "$HOST_IP" 2000 join:Late
LATE=$LAST_PID
wait "$LATE"
grep -qx 'received 0 bytes' "$T/late.log" || lan_fail "a connection after the start was answered: $(cat "$T/late.log")"
kill -0 "$HOST_PID" 2>/dev/null || lan_fail "the host died after a late connection"

# ---- the host goes away: every client shows the lost connection
kill -9 "$HOST_PID"
for who in ann Bob Cy Dee; do lan_expect "$T/$who.log" 'popup: 1$' 10 "$who's lost-connection box"; done
# The box is drawn over the match: the screens' pane colour in its corner.
sleep 0.5
import -window "$WA" "$T/lost.png" 2>/dev/null || lan_fail "no screenshot of Ann's window"
px=$(convert "$T/lost.png" -format '%[fx:int(255*u.r)],%[fx:int(255*u.g)],%[fx:int(255*u.b)]' -crop 1x1+200+184 info:)
[ "$px" = 221,221,205 ] || { cp "$T/lost.png" "$BUILD/net_lobby-lost.png"; lan_fail "no box over the match (pixel $px)"; }
# "OK" under the box's text: the box is 256 x 128 in the middle of the window.
ok_restarts() { # window pid name log
  local from
  from=$(lan_lines "$4")
  lan_click "$1" 320 288
  lan_wait "$4" 'popup: 0$' 10 "$from" || lan_fail "\"OK\" does not close $3's box"
  for _ in $(seq 200); do [ "$(tr '\0' ' ' <"/proc/$2/cmdline")" = "net_probe $3 " ] && break; sleep 0.1; done
  [ "$(tr '\0' ' ' <"/proc/$2/cmdline")" = "net_probe $3 " ] || lan_fail "\"OK\" did not restart $3's game"
  lan_wait "$4" '^1 state: 0$' 10 "$from" || lan_fail "no menu after $3's \"OK\""
  LAST_W=$(lan_window "$2" "$5") || lan_fail "no window for $3 after the restart"
}
ok_restarts "$WA" "$ANN_PID" Ann "$T/ann.log" 1

# ---- fake hosts: one ends the match with a winner out of range, one sends
# a size that cannot be skipped; both first send a list, a start, world
# states with more records than the client has objects, a sound out of range
# and unknown types
ok_restarts "$WB" "$BOB_PID" Bob "$T/Bob.log" 2
WB=$LAST_W
ok_restarts "$WD" "$DEE_PID" Dee "$T/Dee.log" 4
WD=$LAST_W
GARBAGE=(state:50 state:3 04000600c800 09000400 ffff0600abcd state:0)
lan_run 6 "$T/fake1.log" "$PEER" host 3000 player:0:Fake start:0 "${GARBAGE[@]}" over:99:Far
FAKE1=$LAST_PID
lan_run 1 "$T/fake2.log" "$PEER" host 3000 player:0:Fake start:1 "${GARBAGE[@]}" 01000f27
FAKE2=$LAST_PID
sleep 0.5
join_fake() { # window log address
  local from
  from=$(lan_lines "$2")
  lan_click "$1" 320 126
  lan_wait "$2" 'state: 3$' 10 "$from" || lan_fail "no join list"
  lan_click "$1" 585 446
  lan_wait "$2" 'state: 4$' 10 "$from" || lan_fail "no address screen"
  lan_type_checked "$1" "$2" "$3" || lan_fail "cannot type the address"
  lan_click "$1" 100 216
  lan_wait "$2" 'players: Fake$' 10 "$from" || lan_fail "no list from the fake host"
  lan_wait "$2" 'state: 7$' 10 "$from" || lan_fail "no start from the fake host"
}
join_fake "$WB" "$T/Bob.log" "$(lan_ip 6)"
join_fake "$WD" "$T/Dee.log" "$HOST_IP"
lan_expect "$T/Bob.log" 'winner: No-one \( - \) has won!$' 15 "a game over whose winner is out of range (no winner)"
lan_expect "$T/Dee.log" 'popup: 1$' 15 "the lost connection after a size of 9999"
kill -0 "$BOB_PID" 2>/dev/null || lan_fail "Bob's game died"
kill -0 "$DEE_PID" 2>/dev/null || lan_fail "Dee's game died"
wait "$FAKE1" "$FAKE2"
echo "net_lobby: ok"
