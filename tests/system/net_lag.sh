#!/bin/bash
# A match over a slow link, as a player far from the host has it: the
# client's link to the LAN delayed by 25 ms each way (vde_switch and
# wirefilter between network namespaces made by this test). The game runs
# as net_probe; the host walks right and left without a stop, the client
# presses right and left in turn and measures.
#
#  - the client's own player moves within 4 frames of a key press (median;
#    a round trip is some 3 frames here, which a client that waited for the
#    host would add to every press)
#  - the host's player, walking at constant speed, is drawn somewhere new on
#    nearly every frame of the client (at most 5% of frames the same place)
#
# Env: BUILD (build dir with net_probe and res/), SRC (source root).
set -u
: "${BUILD:?BUILD must name the build directory}"
SRC=${SRC:-$(cd "$(dirname "$0")/../.." && pwd)}
PROBE=$BUILD/net_probe
LAN_TEST=net_lag
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T

lan_up 2
lan_lag 2 25

lan_run 1 "$T/host.log" env RB_NETPROBE_QUIET=1 RB_NETPROBE_INPUT=pace "$PROBE" Host
WH=$(lan_window "$LAST_PID" 0) || lan_fail "no host window"
lan_click "$WH" 320 86
lan_expect "$T/host.log" 'players: Host$' 10 "the host lists itself"
export RB_NETPROBE_QUIET=1 RB_NETPROBE_INPUT=delay RB_NETPROBE_WATCH=1
lan_join_typed 2 1 Far "$(lan_ip 1)"
unset RB_NETPROBE_QUIET RB_NETPROBE_INPUT RB_NETPROBE_WATCH
lan_expect "$T/Far.log" 'players: Far\|' 20 "Far joins"
lan_click "$WH" 115 446 # "Start game"
lan_expect "$T/Far.log" '^Started game as player 1$' 20 "Far's start"

sleep 3 # the play-out settles on the link
FROM=$(lan_lines "$T/Far.log")
sleep 20
delays=$(tail -n "+$FROM" "$T/Far.log" | sed -n -E 's/^[0-9]+ delay: ([0-9]+)$/\1/p' | sort -n)
n=$(echo "$delays" | grep -c .)
[ "$n" -ge 5 ] || lan_fail "only $n own moves measured"
median=$(echo "$delays" | sed -n "$(((n + 1) / 2))p")
watch=$(tail -n "+$FROM" "$T/Far.log" | sed -n -E 's/^[0-9]+ watch: //p' | awk '{ f += $1; s += $2 } END { print f, s }')
set -- $watch
frames=${1:-0}
stalled=${2:-0}
[ "$frames" -ge 600 ] || lan_fail "the host's player was watched for $frames frames only"
echo "net_lag: own move median $median frames ($n presses); host's player drawn in place on $stalled of $frames frames"
[ "$median" -le 4 ] || lan_fail "own move median $median frames (at most 4)"
[ $((stalled * 100)) -le $((frames * 5)) ] || lan_fail "host's player stalled on $stalled of $frames frames (at most 5%)"
echo "net_lag: PASS"
