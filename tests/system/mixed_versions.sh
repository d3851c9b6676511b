#!/bin/bash
# A party with the first release, on a LAN of network namespaces made by
# this test: the game as it was at the last commit before rounds (built once
# from this clone's history into the build tree, BUILD/v100) against this
# build, both ways, as players would run them.
#
#  - a first-release client joins this build's host with a client of this
#    build; nobody drops it in the lobby (it sends nothing there), it plays
#    the round, is shown gone in the standings at its end, stays on its own
#    game-over screen, and "Next round" starts the next round for the others
#    at once
#  - this build joins a first-release host: it stays in the silent lobby,
#    plays the match (its moves reach the host) and loses nothing
#
# Env: BUILD (build dir with net_probe and res/), SRC (source root).
set -u
: "${BUILD:?BUILD must name the build directory}"
SRC=${SRC:-$(cd "$(dirname "$0")/../.." && pwd)}
OLD_COMMIT=3506dc7
LAN_TEST=mixed_versions
NEW=$BUILD/net_probe
V100=$BUILD/v100
OLD=$V100/build/net_probe

# ---- the first release, built once from history
if [ ! -x "$OLD" ]; then
  if ! git -C "$SRC" cat-file -e "$OLD_COMMIT^{commit}" 2>/dev/null; then
    echo "mixed_versions: skipped: commit $OLD_COMMIT is not in this clone's history"
    exit 0
  fi
  rm -rf "$V100" && mkdir -p "$V100/src"
  git -C "$SRC" archive "$OLD_COMMIT" | tar -x -C "$V100/src" || { echo "mixed_versions: FAIL: no archive of $OLD_COMMIT" >&2; exit 1; }
  { cmake -S "$V100/src" -B "$V100/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTV_BENCH=OFF &&
    cmake --build "$V100/build" --target net_probe -j 4; } >"$V100/build.log" 2>&1 ||
    { tail -20 "$V100/build.log" >&2; echo "mixed_versions: FAIL: the first release does not build" >&2; exit 1; }
fi

. "$SRC/tests/helpers/netlan.sh"
T=$LAN_T
START="115 446"; NEXT="65 406"
lan_up 5

# ---- a first-release client at this build's host
lan_run 1 "$T/host.log" env RB_NETPROBE_END="$T/end" RB_NETPROBE_QUIET=1 "$NEW" Host
WH=$(lan_window "$LAST_PID" 0) || lan_fail "no host window"
lan_click "$WH" 320 86
lan_expect "$T/host.log" 'players: Host$' 10 "the host lists itself"
PROBE=$OLD RB_NETPROBE_QUIET=1 lan_join_typed 2 1 Old "$(lan_ip 1)"
lan_expect "$T/Old.log" 'players: Old\|Host' 10 "Old joins"
OLD_PID=$LAST_PID
PROBE=$NEW RB_NETPROBE_QUIET=1 lan_join_typed 3 2 Ann "$(lan_ip 1)"
lan_expect "$T/Ann.log" 'players: .*Ann' 10 "Ann joins"
sleep 10 # the first release is silent in the lobby and must not be dropped for it
lan_last "$T/host.log" players | grep -q Old || lan_fail "the host dropped the silent first-release client"
lan_click "$WH" $START
for who in host Old Ann; do lan_expect "$T/$who.log" '^Started game as player' 10 "$who's start"; done
sleep 1
touch "$T/end"
lan_expect "$T/Old.log" 'winner: ' 10 "Old's game-over screen"
lan_expect "$T/host.log" 'standings: Round 1' 10 "the host's standings"
case "$(lan_last "$T/host.log" standings)" in
  *"Old - "*"(gone)"*) ;;
  *) lan_fail "Old is not shown gone: $(lan_last "$T/host.log" standings)" ;;
esac
lan_expect "$T/Ann.log" 'standings: Round 1' 10 "Ann's standings"
lan_click "$WH" $NEXT
for who in host Ann; do
  for _ in $(seq 50); do [ "$(grep -c '^Started game as player' "$T/$who.log")" = 2 ] && break; sleep 0.1; done
  [ "$(grep -c '^Started game as player' "$T/$who.log")" = 2 ] || lan_fail "$who did not start round 2 within 5 s"
done
kill -0 "$OLD_PID" || lan_fail "the first-release client died"
[ "$(lan_last "$T/Old.log" state)" = 8 ] || lan_fail "the first-release client left its game-over screen"

# ---- this build at a first-release host
lan_run 4 "$T/oldhost.log" "$OLD" OldHost
WO=$(lan_window "$LAST_PID" 3) || lan_fail "no window for the first-release host"
lan_click "$WO" 320 86
lan_expect "$T/oldhost.log" 'players: OldHost$' 10 "the first-release host lists itself"
PROBE=$NEW RB_NETPROBE_INPUT=random:5 RB_NETPROBE_QUIET=1 lan_join_typed 5 4 New "$(lan_ip 4)"
lan_expect "$T/New.log" 'players: .*New' 10 "New joins the first-release host"
sleep 10 # a first-release host says nothing in the lobby: no time-out there
[ "$(lan_last "$T/New.log" popup)" = 0 ] || lan_fail "New gave the silent first-release host up"
lan_click "$WO" $START
lan_expect "$T/New.log" '^Started game as player 1$' 10 "New's start"
lan_expect "$T/New.log" 'own: [0-9]+$' 10 "New's own object"
NEW_OBJ=$(lan_last "$T/New.log" own)
from=$(lan_lines "$T/oldhost.log")
sleep 4
[ "$(tail -n "+$from" "$T/oldhost.log" | grep -cE "^[0-9]+ obj $NEW_OBJ ")" -ge 2 ] ||
  lan_fail "New's moves did not reach the first-release host"
[ "$(lan_last "$T/New.log" popup)" = 0 ] || lan_fail "New lost the first-release host in the match"
echo "mixed_versions: ok"
