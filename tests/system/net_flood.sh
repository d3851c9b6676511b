#!/bin/bash
# Hostile peers on a LAN of network namespaces made by this test, against
# the real game (net_probe) with two real clients; every window on one
# virtual display.
#
#  - a peer opens 1500 connections at once and opens a new one for each the
#    host closes, while the host (its descriptor limit raised to 8192) sits
#    in its lobby: the host keeps few descriptors open and its memory
#    bounded, and two real clients still find the game and join it
#  - in the match a joined peer sends join requests and garbage as fast as
#    the connection takes them: the host and both clients stay connected,
#    both clients' players keep moving on the host's screen and on each
#    other's, and no queue of messages towards any player grows
#
# Env: BUILD (build dir with net_probe, net_peer, res/), SRC (source root).
set -u
: "${BUILD:?BUILD must name the build directory}"
SRC=${SRC:-$(cd "$(dirname "$0")/../.." && pwd)}
PROBE=$BUILD/net_probe
PEER=$BUILD/net_peer
LAN_TEST=net_flood
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T

lan_up 5
HOST_IP=$(lan_ip 1)

# ---- the host, with room for well over 1024 descriptors
lan_host bash -c 'ulimit -n 8192 && exec "$@"' - "$PROBE" Host

fds() { ls "/proc/$HOST_PID/fd" 2>/dev/null | wc -l; }
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$HOST_PID/status" 2>/dev/null || echo 0; }

# ---- the hog: its connections, counted on the host every half second
rss0=$(rss)
lan_run 5 "$T/hog.log" "$PEER" hog "$HOST_IP" 1500 30
HOG=$LAST_PID
( while kill -0 "$HOG" 2>/dev/null; do echo "$(fds) $(rss)"; sleep 0.5; done ) >"$T/host-fds.txt" &
SAMPLER=$!
lan_expect "$T/hog.log" 'hog: ([2-9][0-9]{3}|1[5-9][0-9]{2}|[0-9]{5,}) connections made' 20 "the hog's connections"

# ---- two real clients join from the list meanwhile
join() { # machine slot name
  lan_run "$1" "$T/$3.log" env RB_NETPROBE_INPUT=random:$1 "$PROBE" "$3"
  LAST_W=$(lan_window "$LAST_PID" "$2") || lan_fail "no window for $3"
  lan_click "$LAST_W" 320 126 # "Join game"
  lan_expect "$T/$3.log" "games: [0-9]+: Host's game$" 20 "the host's line in $3's join list"
  local from
  for _ in 1 2 3; do
    from=$(lan_lines "$T/$3.log")
    lan_click "$LAST_W" 100 72  # the line
    lan_click "$LAST_W" 100 446 # "Join"
    lan_wait "$T/$3.log" "players: $3\|" 10 "$from" && return 0
  done
  lan_fail "$3 could not join while the hog held its connections"
}
join 2 1 Ann
join 3 2 Bob
lan_expect "$T/host.log" 'players: Host\|Ann\|Bob$' 10 "the host's players list"
wait "$HOG"
wait "$SAMPLER"
max_fds=$(sort -n "$T/host-fds.txt" | tail -1 | cut -d' ' -f1)
max_rss=$(sort -k2 -n "$T/host-fds.txt" | tail -1 | cut -d' ' -f2)
echo "net_flood: the hog: $(tail -1 "$T/hog.log"); the host held at most $max_fds descriptors; memory ${rss0} kB before, at most ${max_rss} kB"
[ "$max_fds" -lt 64 ] || lan_fail "the host held $max_fds descriptors against the hog"
[ $((max_rss - rss0)) -lt 16384 ] || lan_fail "the host's memory grew from $rss0 to $max_rss kB against the hog"
kill -0 "$HOST_PID" || lan_fail "the host died of the hog"

# ---- the flood: a joined peer, then the match
lan_run 4 "$T/flood.log" "$PEER" flood "$HOST_IP" Flood 20
FLOOD=$LAST_PID
lan_expect "$T/host.log" 'players: Host\|Ann\|Bob\|Flood$' 10 "the flooding peer joins"
lan_click "$WH" 115 446 # "Start game"
lan_expect "$T/Ann.log" '^Started game as player 1$' 10 "Ann's start"
lan_expect "$T/Bob.log" '^Started game as player 2$' 10 "Bob's start"
lan_expect "$T/flood.log" '^started$' 10 "the flood's start"
lan_expect "$T/Ann.log" 'own: [0-9]+$' 10 "Ann's own object"
lan_expect "$T/Bob.log" 'own: [0-9]+$' 10 "Bob's own object"
ANN=$(lan_last "$T/Ann.log" own)
BOB=$(lan_last "$T/Bob.log" own)
sleep 3
host_from=$(lan_lines "$T/host.log")
ann_from=$(lan_lines "$T/Ann.log")
bob_from=$(lan_lines "$T/Bob.log")
# The queues towards the players: bytes the host has not sent yet, plus
# bytes waiting unread at each client, every second.
queued() {
  local i
  for i in 1 2 3; do
    ip netns exec "$LAN$i" ss -tnH state established '( sport = :1339 or dport = :1339 )'
  done | awk '$3 !~ /^10\.77\.0\.4:/ && $4 !~ /^10\.77\.0\.4:/ { q = ($3 ~ /:1339$/) ? $2 : $1; if (q > m) m = q } END { print m + 0 }'
}
for _ in $(seq 12); do queued; sleep 1; done >"$T/queues.txt"
max_q=$(sort -n "$T/queues.txt" | tail -1)
# distinct positions of object I in LOG after line FROM
moves() { tail -n "+$(( $3 + 1 ))" "$1" | grep -aE "^[0-9]+ obj $2 " | cut -d' ' -f4,5 | sort -u | wc -l; }
echo "net_flood: during the flood the longest queue towards a player was $max_q bytes ($(tr '\n' ' ' <"$T/queues.txt")); Ann moved to $(moves "$T/host.log" "$ANN" "$host_from") places on the host, Bob to $(moves "$T/Ann.log" "$BOB" "$ann_from") on Ann's screen"
for who in host Ann Bob; do
  sed -n '/^Started game/,$p' "$T/$who.log" | grep -q 'popup: 1' && lan_fail "$who lost the connection during the flood"
  [ "$(lan_last "$T/$who.log" state)" = 7 ] || lan_fail "$who left the match during the flood"
done
[ "$max_q" -lt 65536 ] || lan_fail "a queue towards a player grew to $max_q bytes: $(tr '\n' ' ' <"$T/queues.txt")"
[ "$(moves "$T/host.log" "$ANN" "$host_from")" -ge 3 ] || lan_fail "Ann's player stood still on the host during the flood"
[ "$(moves "$T/host.log" "$BOB" "$host_from")" -ge 3 ] || lan_fail "Bob's player stood still on the host during the flood"
[ "$(moves "$T/Ann.log" "$BOB" "$ann_from")" -ge 3 ] || lan_fail "Bob's player stood still on Ann's screen during the flood"
[ "$(moves "$T/Bob.log" "$ANN" "$bob_from")" -ge 3 ] || lan_fail "Ann's player stood still on Bob's screen during the flood"
wait "$FLOOD"
grep -a 'flood: [0-9]' "$T/flood.log"
grep -qx open "$T/flood.log" || lan_fail "the host dropped the flooding peer (it read what it was sent)"
kill -0 "$HOST_PID" || lan_fail "the host died of the flood"
echo "net_flood: ok"
