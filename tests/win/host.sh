#!/bin/bash
# Hosting with the Windows executable under wine, in the test session's own
# network namespace (only a loopback): nothing is hosted outside it.
#
#  - "Host game" shows the players screen with the player's name; "Back"
#    starts the game anew, and "Host game" at once again hosts (the last
#    game's connections still linger, and the port must be free for it)
#  - a second game hosting while the first still listens on the port ends
#    with status 1 and "Server failed to open listening socket"
#
# Env: BUILD (the Windows build directory, with rootbrawl.exe, res/ and the
# session started by wine-session), SRC (the source tree).
set -u
: "${BUILD:?}" "${SRC:?}"
. "$SRC/tests/win/wine-game"
start() { # log name
  wgame_start "$1" -- "$2"
  LAST=$GPID
}

# The players screen: one pane over the whole window, the player's name as
# the list's first line (it arrives from the game's own server).
players_screen() {
  wait_screen 320 235 $PANE "$1: the players screen"
  for _ in $(seq 100); do
    shot
    [ "$(darkest 20 66 120 14)" -lt 100 ] && return 0
    sleep 0.3
  done
  fail "$1: no name in the players list"
}
main_menu() {
  wait_screen 320 235 $CLEAR "$1: the main menu"
  wait_screen 20 20 $PANE "$1: the main menu"
}

# ---- host, back, host again at once
start first Win
FIRST=$LAST
find_window
focus
main_menu "first start"
click 320 86 # "Host game"
players_screen "hosting"
OLD=$WPID
click 44 446 # "Back": a new process at the main menu
find_window "$OLD"
focus
main_menu "after going back"
click 320 86
players_screen "hosting again"
sleep 3
grep -q 'Server failed' "$T/first.log" && fail "hosting again failed: $(cat "$T/first.log")"
HOSTING=$WPID
kill -0 "$HOSTING" 2>/dev/null || fail "the game hosting again has ended"

# ---- a second game cannot listen on the port the first holds: status 1
start second Two
SECOND=$LAST
find_window "$OLD" "$HOSTING"
focus
main_menu "the second game"
click 320 86
for _ in $(seq 300); do kill -0 "$SECOND" 2>/dev/null || break; sleep 0.2; done
kill -0 "$SECOND" 2>/dev/null && fail "the second host did not end"
wait "$SECOND"
rc=$(tr -d '\r' <"$T/second.log" | sed -n 's/^exit status //p' | tail -1)
[ "$rc" = 1 ] || fail "the second host ended with status $rc"
tr -d '\r' <"$T/second.log" | grep -qx 'Server failed to open listening socket' || fail "no listening failure message"
kill -0 "$HOSTING" 2>/dev/null || fail "the first host ended when the second tried"
echo "host.sh: all checks passed"
