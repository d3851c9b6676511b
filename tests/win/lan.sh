#!/bin/bash
# The Linux and the Windows executable in one match over a LAN this test
# builds from network namespaces (tests/helpers/netlan.sh): the Linux host
# (net_probe from the Linux build, on a display of its own) in machine 1, the
# Windows game under wine as machine 2. Wine makes its sockets in its server,
# so machine 2 is the test session's own namespace (where its wine server
# runs) joined to the LAN's bridge for the length of this test.
#
#  - the Windows client finds the host's game in its join list and joins it
#  - the host chooses a map only it has: the Windows client receives it and
#    stores it under its per-user directory by the host's digest
#  - the host starts the match; an arrow key held in the Windows window moves
#    a player other than the host's own on the host's screen
#  - the host goes away: the Windows client shows the lost-connection box
#
# Env: BUILD (the Windows build directory with a running session, see
# wine-session), SRC (the source tree), LINUX_BUILD (the Linux build
# directory with net_probe; default SRC/build).
set -u
: "${BUILD:?}" "${SRC:?}"
LINUX_BUILD=${LINUX_BUILD:-$SRC/build}
PROBE=$LINUX_BUILD/net_probe
GAME=$BUILD/rootbrawl.exe
. "$SRC/tests/win/wine-env"
wine_env "$BUILD/wine"
WD=$DISPLAY
[ -n "$WINE_NETNS" ] || { echo "lan.sh: FAIL: the session has no network namespace" >&2; exit 1; }
[ -x "$PROBE" ] || { echo "lan.sh: FAIL: $PROBE is missing (build the Linux tree first)" >&2; exit 1; }
LAN_TEST=win_lan
. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T
WPID=""
cleanup() {
  [ -n "$WPID" ] && kill "$WPID" 2>/dev/null
  for w in $(DISPLAY=$WD xdotool search --name '^Rootbrawl' 2>/dev/null); do
    p=$(DISPLAY=$WD xdotool getwindowpid "$w" 2>/dev/null) && kill "$p" 2>/dev/null
  done
  lan_cleanup # also removes the bridge, and with it the session's link to the LAN
}
lan_up 1
trap cleanup EXIT
HD=$DISPLAY

# machine 2: the session's namespace, on the bridge
ip -n "${LAN}sw" link add p2 type veth peer name eth0 netns "$WINE_NETNS" || lan_fail "no link for the wine namespace"
ip -n "${LAN}sw" link set p2 master br0 up
ip -n "$WINE_NETNS" addr add "$(lan_ip 2)/24" brd + dev eth0
ip -n "$WINE_NETNS" link set eth0 up
ip -n "$WINE_NETNS" route add default dev eth0

# The Windows window, seen with the session's display.
wx() { DISPLAY=$WD xdotool "$@"; }
shot() { rm -f "$T/shot.png"; DISPLAY=$WD timeout 20 import -window "$WW" "$T/shot.png" 2>/dev/null || lan_fail "no screenshot of the Windows window"; }
pixel() { convert "$T/shot.png" -format "%[fx:int(255*u.r)],%[fx:int(255*u.g)],%[fx:int(255*u.b)]" -crop "1x1+$1+$2" info:; }
darkest() { convert "$T/shot.png" -crop "$3x$4+$1+$2" +repage -colorspace Gray -format '%[fx:int(255*minima)]' info:; }
PANE=221,221,205
# wait_shot SECONDS TEST...: takes screenshots until TEST (a shell command on the
# last one) holds; false after SECONDS.
wait_shot() {
  local n=$(($1 * 2)); shift
  for _ in $(seq "$n"); do shot; "$@" && return 0; sleep 0.3; done
  cp "$T/shot.png" "$BUILD/win-lan-fail.png" 2>/dev/null
  return 1
}
is_pixel() { [ "$(pixel "$1" "$2")" = "$3" ]; }
has_text() { [ "$(darkest "$1" "$2" "$3" "$4")" -lt 100 ]; }
# wfail TEXT: lan_fail with a fresh screenshot of the Windows window kept in BUILD
wfail() { shot; cp "$T/shot.png" "$BUILD/win-lan-fail.png"; echo "lan.sh: screenshot in $BUILD/win-lan-fail.png" >&2; lan_fail "$@"; }
wclick() {
  wx windowraise "$WW"
  wx mousemove --window "$WW" "$1" "$2"; sleep 0.2
  wx mousedown 1; sleep 0.4; wx mouseup 1; sleep 0.2
}

# ---- the Linux host opens its game; it has a map of its own the Windows client lacks
USERMAPS=$T/home-Host/.torvid/quokka26/maps
(. "$SRC/tests/helpers/usermap.sh" && BUILD=$LINUX_BUILD user_map "$USERMAPS" testyard "Test yard" colours) ||
  lan_fail "cannot make the host's map"
find "$WINEPREFIX/drive_c/users" -path '*quokka26/maps/got' -type d -prune -exec rm -rf {} + 2>/dev/null
LAN_HOST_WAIT=20 lan_host env HOME="$T/home-Host" "$PROBE" Host

# ---- the Windows client, named on its command line: straight to the main menu
in_netns env DISPLAY="$WD" wine "$GAME" Win >"$T/win.log" 2>&1 </dev/null &
WPID=$!
WW=""
for _ in $(seq 600); do
  WW=$(wx search --onlyvisible --name '^Rootbrawl ~ //ostbitkrew$' 2>/dev/null | head -1)
  [ -n "$WW" ] && break
  sleep 0.2
done
[ -n "$WW" ] || lan_fail "no Windows window"
wx mousemove --window "$WW" 320 240
wx windowfocus --sync "$WW" 2>/dev/null
wait_shot 90 is_pixel 20 20 $PANE || lan_fail "no main menu in the Windows window"
wclick 320 126 # "Join game"
# the host's line in the list (its announcements come every 100 ms)
wait_shot 60 has_text 20 66 300 14 || lan_fail "the Windows client's join list stays empty"
# A click lost on a busy machine leaves the join list up (its "Enter IP"
# button still there): then the line and "Join" are clicked again.
joined=""
for _ in 1 2 3; do
  wclick 100 72  # the line
  wclick 100 446 # "Join"
  lan_wait "$T/host.log" 'players: Host\|Win$' 20 && joined=1 && break
  shot
  has_text 555 440 60 14 || break
done
[ -n "$joined" ] || lan_wait "$T/host.log" 'players: Host\|Win$' 40 || wfail "the Windows client is not on the host's list"

# ---- the host chooses its own map: the Windows client receives it and stores it by its digest
lan_click "$WH" 100 280 # "Test yard", the second line of the map list
lan_expect "$T/host.log" '^Chose map "Test yard" \([0-9]+ bytes, [0-9a-f]{64}\)$' 20 "the host's choice"
DIGEST=$(grep -oE '[0-9a-f]{64}' "$T/host.log" | tail -n 1)
lan_expect "$T/win.log" "^Received map \"Test yard\" \\([0-9]+ bytes, $DIGEST\\)" 120 "the Windows client's copy"
STORED=$(find "$WINEPREFIX/drive_c/users" -name "$DIGEST.rbmb" | head -n 1)
[ -n "$STORED" ] && [ "$(sha256sum <"$STORED" | cut -d' ' -f1)" = "$DIGEST" ] ||
  lan_fail "the Windows client's stored copy is missing or does not hash as the host's"

# ---- the match on it; the Windows player walks on the host's screen
lan_click "$WH" 115 446 # "Start game"
lan_expect "$T/host.log" '^Started game as player 0$' 30 "the host's start"
lan_expect "$T/win.log" '^Started game as player 1' 60 "the Windows client's start"
lan_expect "$T/host.log" 'own: [0-9]+$' 30 "the host's own object"
OWN=$(lan_last "$T/host.log" own)
# The last drawn position of every object but the host's own, one "I X Y" a line.
others() { grep -aE '^[0-9]+ obj ' "$T/host.log" | awk -v own="$OWN" '$3 != own { p[$3] = $4 " " $5 } END { for (i in p) print i, p[i] }' | sort -n; }
settled() {
  local a b
  for _ in $(seq 40); do
    a=$(others); sleep 1; b=$(others)
    [ -n "$a" ] && [ "$a" = "$b" ] && return 0
  done
  return 1
}
walk() {
  settled || lan_fail "the players never stood still on the host"
  before=$(others)
  wx windowfocus --sync "$WW" 2>/dev/null
  wx keydown "$1"; sleep 2; wx keyup "$1"
  sleep 0.5
  [ "$(others)" != "$before" ]
}
walk Right || walk Left || lan_fail "the key held in the Windows window moved nobody on the host: $before"

# ---- the host goes away: the lost-connection box over the Windows client's match
disown "$HOST_PID" 2>/dev/null; kill -9 "$HOST_PID"
box() { is_pixel 200 184 $PANE && is_pixel 440 200 $PANE && is_pixel 196 300 $PANE && has_text 200 190 240 60; }
wait_shot 60 box || lan_fail "no lost-connection box in the Windows window"
kill -0 "$WPID" 2>/dev/null || lan_fail "the Windows client ended"
echo "lan.sh: all checks passed"
