#!/bin/bash
# A map only the host has reaches the players who join, on network
# namespaces made by this test, every window on one virtual display, clicks
# from xdotool. The games run as net_probe, each machine with a home of its
# own (so a per-user directory of its own).
#
#  - the host has "Test yard" only in its per-user directory (maps/, with
#    its sheet: the back yard's tiles in other colours) and clicks it in the
#    map list; a client that joins receives it (progress lines), stores it
#    under its per-user directory by digest, and the stored copy has the
#    host's digest and holds the host's map file byte for byte; its players
#    screen shows the map's preview
#  - while a client of the first release is in, "Start game" is refused with a
#    line naming it
#  - both start the match on it: the screenshots of both windows show the
#    test yard's colours and not the back yard's
#  - between rounds the host goes back to the players screen ("Players") and
#    chooses the back yard: both machines play the next round on it
#  - a test host that announces a map and sends bytes that do not match it
#    is refused with a line; the client stays in the players screen
#
# Env: BUILD (build dir with net_probe, net_peer, tvmap and res/), SRC (source root).
set -u
: "${BUILD:?BUILD must name the build directory}"
SRC=${SRC:-$(cd "$(dirname "$0")/../.." && pwd)}
LAN_TEST=map_transfer
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T
PY=/usr/bin/python3

. "$SRC/tests/helpers/usermap.sh"
. "$SRC/tests/helpers/shots.sh"
fail() { lan_fail "$*"; }
PROBE=$T/probe
homes_probe "$PROBE"
# The host's own map: the back yard's layout and tiles, colours turned round.
USERMAPS=$T/home-Host/.torvid/quokka26/maps
user_map "$USERMAPS" testyard "Test yard" colours || lan_fail "cannot make the test map"
# Its preview beside it: plain magenta, easy to find on a screen.
"$PY" -c 'import sys; from PIL import Image; Image.new("RGB", (160, 120), (255, 0, 255)).save(sys.argv[1])' \
  "$USERMAPS/testyard.preview.png" || lan_fail "cannot make the preview"

# greenish COUNT / bluish COUNT: pixels of the back yard's grass and of the test yard's.
colours() { # png
  "$PY" - "$1" <<'PY'
import sys
from PIL import Image
px = Image.open(sys.argv[1]).convert("RGB").getdata()
near = lambda p, c: all(abs(p[i] - c[i]) <= 12 for i in range(3))
print(sum(near(p, (70, 150, 60)) for p in px), sum(near(p, (60, 70, 150)) for p in px))
PY
}

lan_up 3

# ---- the host chooses its own map; a client joins and receives it
lan_host env RB_NETPROBE_END="$T/end" "$PROBE" Host
lan_click "$WH" 100 280 # "Test yard", the second line of the map list
lan_expect "$T/host.log" '^Chose map "Test yard" \([0-9]+ bytes, [0-9a-f]{64}\)$' 10 "the host's choice"
DIGEST=$(grep -oE '[0-9a-f]{64}' "$T/host.log" | tail -n 1)

lan_join_typed 2 1 Ann "$(lan_ip 1)"
WA=$LAST_W
lan_expect "$T/Ann.log" 'players: Ann\|' 10 "Ann joins"
lan_expect "$T/Ann.log" '^Receiving map "Test yard": [0-9]+%$' 10 "Ann's progress"
lan_expect "$T/Ann.log" "^Received map \"Test yard\" \\([0-9]+ bytes, $DIGEST\\)\$" 10 "Ann's copy"
STORED=$T/home-Ann/.torvid/quokka26/maps/got/$DIGEST.rbmb
[ -f "$STORED" ] || lan_fail "Ann stored no copy named by the digest"
[ "$(sha256sum <"$STORED" | cut -d' ' -f1)" = "$DIGEST" ] || lan_fail "Ann's stored copy does not hash as the host's"
"$PY" - "$STORED" "$USERMAPS/testyard.tvmz" <<'PY' || lan_fail "Ann's copy does not hold the host's map file"
import struct, sys
b = open(sys.argv[1], "rb").read()
n = struct.unpack_from("<H", b, 8)[0]
size = struct.unpack_from("<I", b, 10 + n)[0]
sys.exit(0 if b[14 + n:14 + n + size] == open(sys.argv[2], "rb").read() else 1)
PY

# The preview came along: Ann's players screen shows it beside the map list.
sleep 1
W=$WA
shot
[ "$(pixel 540 310)" = "255,0,255" ] || lan_fail "Ann's players screen does not show the map's preview ($(pixel 540 310))"

# ---- a client of the first release (no hello) cannot take the map: the start is refused naming it
lan_run 3 "$T/old.log" "$BUILD/net_peer" client "$(lan_ip 1)" 3000 join:Old
lan_expect "$T/host.log" 'players: Host\|Ann\|Old$' 10 "Old joins"
lan_click "$WH" 115 446 # "Start game"
lan_expect "$T/host.log" '^Old has an older Rootbrawl that only plays Drubnik.s back yard$' 10 "the refused start"
grep -q '^Started game' "$T/host.log" && lan_fail "the host started with a client that lacks the map"
lan_expect "$T/old.log" '^(closed|open)$' 10 "Old's end"
lan_expect "$T/host.log" 'players: Host\|Ann$' 10 "Old leaves"

# ---- both play it
lan_click "$WH" 115 446 # "Start game"
lan_expect "$T/host.log" '^Started game as player 0$' 10 "the host's start"
lan_expect "$T/Ann.log" '^Started game as player 1$' 10 "Ann's start"
sleep 2
import -window "$WH" "$T/host.png" 2>/dev/null || lan_fail "no screenshot of the host"
import -window "$WA" "$T/ann.png" 2>/dev/null || lan_fail "no screenshot of Ann"
for who in host ann; do
  read -r green blue <<<"$(colours "$T/$who.png")"
  echo "$who: back yard grass $green, test yard grass $blue"
  [ "$blue" -gt 150 ] && [ "$green" -lt 50 ] ||
    lan_fail "$who's screen does not show the test yard (back yard grass $green, test yard grass $blue)"
done
kill -0 "$HOST_PID" || lan_fail "the host died"

# ---- between rounds: "Players", the back yard, "Start game"
from_h=$(lan_lines "$T/host.log"); from_a=$(lan_lines "$T/Ann.log")
touch "$T/end"
lan_wait "$T/host.log" 'state: 8$' 10 "$from_h" || lan_fail "no game-over screen on the host"
lan_wait "$T/Ann.log" 'state: 8$' 10 "$from_a" || lan_fail "no game-over screen on Ann's machine"
lan_click "$WH" 156 406 # "Players"
lan_wait "$T/host.log" 'state: 6$' 10 "$from_h" || lan_fail "the host is not back on the players screen"
lan_wait "$T/Ann.log" 'state: 6$' 10 "$from_a" || lan_fail "Ann is not back on the players screen"
lan_click "$WH" 100 262 # the back yard, the first line of the map list
lan_wait "$T/host.log" '^Chose map "Drubnik.s back yard"' 10 "$from_h" || lan_fail "the host did not choose the back yard"
sleep 1
lan_click "$WH" 115 446 # "Start game"
lan_wait "$T/host.log" '^Started game as player 0$' 10 "$from_h" || lan_fail "the host's second round did not start"
lan_wait "$T/Ann.log" '^Started game as player 1$' 10 "$from_a" || lan_fail "Ann's second round did not start"
sleep 2
import -window "$WH" "$T/host2.png" 2>/dev/null || lan_fail "no screenshot of the host"
import -window "$WA" "$T/ann2.png" 2>/dev/null || lan_fail "no screenshot of Ann"
for who in host ann; do
  read -r green blue <<<"$(colours "$T/${who}2.png")"
  echo "$who, round 2: back yard grass $green, test yard grass $blue"
  [ "$green" -gt 150 ] && [ "$blue" -lt 50 ] ||
    lan_fail "$who's second round is not on the back yard (back yard grass $green, test yard grass $blue)"
done

# ---- a test host sends bytes that do not match what it announced
CHOICE=$("$PY" -c '
import struct
t = b"Bad yard".ljust(64, b"\0")
print((struct.pack("<HHII", 16, 108, 7, 600) + bytes(range(32)) + t).hex())')
CHUNK1=$("$PY" -c 'import struct; print((struct.pack("<HHII", 18, 512, 7, 0) + b"\x42" * 500).hex())')
CHUNK2=$("$PY" -c 'import struct; print((struct.pack("<HHII", 18, 112, 7, 500) + b"\x42" * 100).hex())')
lan_run 3 "$T/peer.log" "$BUILD/net_peer" host 30000 player:0:Fake "$CHOICE" "$CHUNK1" "$CHUNK2"
lan_join_typed 1 2 Bob "$(lan_ip 3)"
lan_expect "$T/Bob.log" 'players: Fake' 10 "Bob joins the test host"
lan_expect "$T/Bob.log" 'The host.s map "Bad yard" was refused: what arrived does not match' 10 "the refusal line"
sleep 1
[ "$(lan_last "$T/Bob.log" state)" = 6 ] || lan_fail "Bob left the players screen"
[ "$(lan_last "$T/Bob.log" popup)" = 0 ] || lan_fail "Bob lost the connection"
ls "$T/home-Bob/.torvid/quokka26/maps/got" 2>/dev/null | grep -q . && lan_fail "Bob stored a refused map"
echo "map_transfer: ok"
