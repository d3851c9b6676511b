#!/bin/bash
# A party that stays together, on a LAN of network namespaces made by this
# test, every window on one virtual display, clicks from xdotool. The game
# runs as net_probe; the host ends a round when the test touches a file
# (RB_NETPROBE_END), so rounds take seconds.
#
#  - a host, two clients and a computer play three rounds (first to 10) back to back with
#    "Next round": no process restarts, "Started game as player" comes three
#    times on every machine, and every machine shows the same standings
#  - "Players" takes every machine back to the players screen; a new client
#    joins and plays the next round, and the standings count it
#  - a client killed in the lobby leaves every players list within 2 s
#  - a client whose link is cut in a match stops moving on the host within
#    1.5 s and is dropped within 9 s ("Player N left"); the round goes on to
#    a winner and the standings show the player gone
#  - a client whose link is cut for 5 s and comes back keeps its place
#
# Env: BUILD (build dir with net_probe and res/), SRC (source root).
set -u
: "${BUILD:?BUILD must name the build directory}"
SRC=${SRC:-$(cd "$(dirname "$0")/../.." && pwd)}
PROBE=$BUILD/net_probe
LAN_TEST=rounds
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T

START="115 446"; ADD="410 446"; NEXT="65 406"; PLAYERS="156 406"; FIRST_TO_10="596 406"
lan_up 4

lan_host env RB_NETPROBE_END="$T/end" "$PROBE" Host
join() { # machine slot name
  lan_join_typed "$1" "$2" "$3" "$(lan_ip 1)"
  lan_expect "$T/$3.log" "players: $3\|" 10 "$3 joins"
}
RB_NETPROBE_QUIET=1 join 2 1 Ann
WA=$LAST_W; ANN_PID=$LAST_PID
RB_NETPROBE_INPUT=random:7 RB_NETPROBE_QUIET=1 join 3 2 Bob
BOB_PID=$LAST_PID
lan_click "$WH" $ADD
lan_expect "$T/host.log" 'players: Host\|Ann\|Bob\|Computer 1' 10 "the computer on the host's list"

started() { grep -c '^Started game as player' "$T/$1.log"; }
declare -A MARK
# mark WHO..: the starts each machine has had so far.
mark() { local who; for who in "$@"; do MARK[$who]=$(started "$who"); done; }
# begun WHO..: waits until each machine has started once more since its mark.
begun() {
  local who
  for who in "$@"; do
    for _ in $(seq 100); do [ "$(started "$who")" -gt "${MARK[$who]}" ] && break; sleep 0.1; done
    [ "$(started "$who")" -gt "${MARK[$who]}" ] || lan_fail "$who did not start the next round"
  done
}
# round N WHO..: the round every machine has begun runs a second; the test
# ends it and waits for every machine's standings of round N, the same on all.
round() {
  local n=$1 who
  shift
  begun "$@"
  sleep 1
  touch "$T/end"
  for who in "$@"; do
    lan_expect "$T/$who.log" "standings: Round $n - first to 10 wins(\\||$)" 10 "$who's standings of round $n"
    lan_expect "$T/$who.log" 'state: 8$' 10 "$who's game-over screen"
  done
  local want
  want=$(lan_last "$T/host.log" standings)
  for who in "$@"; do
    for _ in $(seq 30); do [ "$(lan_last "$T/$who.log" standings)" = "$want" ] && break; sleep 0.1; done
    [ "$(lan_last "$T/$who.log" standings)" = "$want" ] || lan_fail "$who's standings differ: $(lan_last "$T/$who.log" standings) vs $want"
  done
}

# ---- three rounds back to back, first to 10
lan_click "$WH" $FIRST_TO_10
mark host Ann Bob
lan_click "$WH" $START
round 1 host Ann Bob
mark host Ann Bob
lan_click "$WH" $NEXT
round 2 host Ann Bob
mark host Ann Bob
lan_click "$WH" $NEXT
round 3 host Ann Bob
for who in host Ann Bob; do
  [ "$(started $who)" = 3 ] || lan_fail "$who started $(started $who) rounds"
done
kill -0 "$HOST_PID" "$ANN_PID" "$BOB_PID" || lan_fail "a game process ended"
case "$(lan_last "$T/host.log" standings)" in
  *"Computer 1 (Normal)"*) ;;
  *) lan_fail "the computer is not in the standings" ;;
esac

# ---- "Players": back to the players screen; a client killed there leaves
# every list within 2 s, and a newcomer takes its place and plays
lan_click "$WH" $PLAYERS
for who in host Ann Bob; do lan_expect "$T/$who.log" 'state: 6$' 10 "$who back on the players screen"; done
lan_expect "$T/Ann.log" 'players: .*Bob' 10 "Bob on Ann's list again"
kill -9 "$BOB_PID"
for who in host Ann; do
  for _ in $(seq 20); do lan_last "$T/$who.log" players | grep -q Bob || break; sleep 0.1; done
  ! lan_last "$T/$who.log" players | grep -q Bob || lan_fail "Bob is still on $who's list 2 s after he was killed"
done
lan_expect "$T/host.log" '^Player 2 left$' 2 "Bob's leaving"
RB_NETPROBE_INPUT=random:7 join 4 3 Cy
CY_PID=$LAST_PID
lan_expect "$T/host.log" 'players: .*Cy' 10 "Cy on the host's list"
mark host Ann Cy
lan_click "$WH" $START
round 4 host Ann Cy
case "$(lan_last "$T/Ann.log" standings)" in
  *"Cy - "*"Bob - "*"(gone)"*|*"Bob - "*"(gone)"*"Cy - "*) ;;
  *) lan_fail "Ann's standings do not hold Cy and Bob gone: $(lan_last "$T/Ann.log" standings)" ;;
esac

# ---- a cut link in a match: Cy stands still, is dropped, a computer plays on
mark host Ann Cy
lan_click "$WH" $NEXT
begun host Ann Cy
lan_expect "$T/Cy.log" 'own: [0-9]+$' 10 "Cy's own object"
CY=$(lan_last "$T/Cy.log" own)
sleep 3
ip -n "${LAN}4" link set eth0 down
cut=$(grep -c '' "$T/host.log")
cut_frame=$(tail -n 1 "$T/host.log" | cut -d' ' -f1)
sleep 3
last_x=""; last_move=$cut_frame
while read -r f x; do
  [ -n "$last_x" ] && [ "$x" != "$last_x" ] && last_move=$f
  last_x=$x
done < <(tail -n "+$cut" "$T/host.log" | grep -aE "^[0-9]+ obj $CY " | cut -d' ' -f1,4)
# 1.5 s of the host's frames (about 62 a second); the first second may be
# Cy's last buttons, held until the silence is noticed
[ $((last_move - cut_frame)) -le 93 ] || lan_fail "Cy kept walking on the host $((last_move - cut_frame)) frames after the cut"
lan_wait "$T/host.log" '^Player 2 left$' 7 "$cut" || lan_fail "Cy was not dropped within 9 s of the cut"

# ---- a 5-s cut that heals keeps Ann in the session
from=$(lan_lines "$T/host.log")
ip -n "${LAN}2" link set eth0 down
sleep 5
ip -n "${LAN}2" link set eth0 up
sleep 4
! tail -n "+$from" "$T/host.log" | grep -q '^Player 1 left$' || lan_fail "Ann was dropped for a 5-s cut"
[ "$(lan_last "$T/Ann.log" popup)" = 0 ] || lan_fail "Ann lost her connection for a 5-s cut"
touch "$T/end"
for who in host Ann; do lan_expect "$T/$who.log" "standings: Round 5 - first to 10 wins" 10 "$who's standings of round 5"; done
case "$(lan_last "$T/Ann.log" standings)" in
  *"Cy - "*"(gone)"*) ;;
  *) lan_fail "Cy is not shown gone: $(lan_last "$T/Ann.log" standings)" ;;
esac
case "$(lan_last "$T/host.log" standings)" in
  *"Cy (computer)"*) ;;
  *) lan_fail "no computer played on for Cy: $(lan_last "$T/host.log" standings)" ;;
esac
kill -0 "$HOST_PID" "$ANN_PID" || lan_fail "a game process ended"
echo "rounds: ok"
