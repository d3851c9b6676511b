#!/bin/bash
# Joining an address that never answers, on a LAN of network namespaces made
# by this test: the other machine drops every SYN (no SYN cookies, a
# listening socket with a full accept queue that never accepts). Typing its
# address and pressing "Join" shows "Connecting to ...", the window keeps
# drawing frames, and the join fails within 5 s ("failed to join %lu") with
# the address screen still shown; "Cancel" ends a second try at once.
#
# Env: BUILD (build dir with net_probe and res/), SRC (source root).
set -u
: "${BUILD:?BUILD must name the build directory}"
SRC=${SRC:-$(cd "$(dirname "$0")/../.." && pwd)}
PROBE=$BUILD/net_probe
LAN_TEST=join_timeout
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T
command -v python3 >/dev/null || { echo "join_timeout: python3 is missing (tools/install-deps)" >&2; exit 1; }

lan_up 2
HOLE=$(lan_ip 2)
ip netns exec "${LAN}2" sysctl -qw net.ipv4.tcp_syncookies=0
lan_run 2 "$T/hole.log" python3 -c '
import socket, sys, time
l = socket.socket(); l.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
l.bind(("0.0.0.0", 1339)); l.listen(0)
mine = []
for _ in range(4):
    c = socket.socket(); c.setblocking(False)
    try: c.connect((sys.argv[1], 1339))
    except BlockingIOError: pass
    mine.append(c)
print("full", flush=True)
time.sleep(600)' "$HOLE"
lan_expect "$T/hole.log" '^full$' 10 "the black hole"
sleep 1

RB_NETPROBE_QUIET=1 lan_join_typed 1 0 Joiner "$HOLE"
W=$LAST_W
lan_expect "$T/Joiner.log" 'popup: 1$' 5 "the connecting box"
shown=$(grep -E '^[0-9]+ popup: 1$' "$T/Joiner.log" | tail -n 1 | cut -d' ' -f1)
shown_at=$(lan_lines "$T/Joiner.log")
t0=$(date +%s%N)
lan_expect "$T/Joiner.log" '^failed to join [0-9]+$' 7 "the failed join"
t1=$(date +%s%N)
# the box going away: a line after the one that showed it (the log's first
# lines, before the join, say "popup: 0" too)
lan_wait "$T/Joiner.log" 'popup: 0$' 2 "$shown_at" || lan_fail "the box going away: no line /popup: 0/ after it showed"
gone=$(tail -n "+$((shown_at + 1))" "$T/Joiner.log" | grep -E '^[0-9]+ popup: 0$' | tail -n 1 | cut -d' ' -f1)
# the box showed about 5 s; the click that opened it came a little earlier
[ $(((t1 - t0) / 1000000)) -le 5500 ] || lan_fail "the join failed only after $(((t1 - t0) / 1000000)) ms"
# about 60 frames a second all the while
[ $((gone - shown)) -ge 200 ] || lan_fail "the window drew only $((gone - shown)) frames while connecting"
[ "$(lan_last "$T/Joiner.log" state)" = 4 ] || lan_fail "the address screen did not stay"
grep -q "failed to join $(python3 -c 'import socket,struct,sys; print(struct.unpack("<I", socket.inet_aton(sys.argv[1]))[0])' "$HOLE")\$" "$T/Joiner.log" ||
  lan_fail "the failure names another address: $(grep 'failed to join' "$T/Joiner.log")"

# ---- a second try, cancelled
from=$(lan_lines "$T/Joiner.log")
lan_click "$W" 100 216 # "Join"
lan_wait "$T/Joiner.log" 'popup: 1$' 5 "$from" || lan_fail "no connecting box the second time"
lan_click "$W" 320 286 # "Cancel"
lan_wait "$T/Joiner.log" 'popup: 0$' 2 "$from" || lan_fail "Cancel did not end the join"
sleep 5
[ "$(grep -c '^failed to join' "$T/Joiner.log")" = 1 ] || lan_fail "a cancelled join reported a failure"
[ "$(lan_last "$T/Joiner.log" state)" = 4 ] || lan_fail "the address screen did not stay after Cancel"
echo "join_timeout: ok"
